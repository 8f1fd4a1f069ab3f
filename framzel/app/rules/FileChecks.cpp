/*
 * Opens the path read-only and checks through that open descriptor that it names a regular file,
 * then closes it. An empty path fails at once.
 */
#include "framzel/app/rules/FileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fz::app {

bool IsReadableFile(const std::string& path) {
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

} // namespace fz::app
