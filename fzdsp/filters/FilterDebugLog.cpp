/*
 * Writes debug text two ways: a per-instance log whose name is built once from the instance
 * address, with its file handle cached by OpenFor and reused by Append, and a process-wide trace
 * whose target is read from the environment on every call, going to standard error under a mutex
 * or to a file opened and closed each time.
 */
#include "fzdsp/filters/FilterDebugLog.h"

#include "platform/fs/DriveC.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace fz::dsp {
namespace {

// Opens and closes the file on every call, so nothing is kept between traces; an empty path or a
// failed open drops the text.
__attribute__((format(printf, 2, 0))) void AppendTo(const std::string& hostPath, const char* format,
                                                    std::va_list arguments) {
    if (hostPath.empty())
        return;
    std::FILE* file = std::fopen(hostPath.c_str(), "a");
    if (file == nullptr)
        return;
    std::vfprintf(file, format, arguments);
    std::fclose(file);
}

} // namespace

FilterDebugLog::FilterDebugLog(const void* instance) {
    // The instance's address, as the number of its log; the low 32 bits suffice to tell the
    // filters of one process apart.
    const auto number =
        static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)));
    char name[48];
    // The address is cut to 32 bits and read as a signed int, so the number may be negative and
    // the name then carries a minus sign.
    std::snprintf(name, sizeof name, "c:\\fzdsp_%d.log", number);
    m_enginePath = name;
}

FilterDebugLog::~FilterDebugLog() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

std::FILE* FilterDebugLog::OpenFor(const std::string& hostPath) {
    if (m_file != nullptr) {
        struct stat open {};
        struct stat named {};
        // The cached file is reused only when the path is unchanged and that path still names the
        // same device and inode; a failed stat, as for a deleted log, falls through to reopening.
        if (hostPath == m_openPath && fstat(fileno(m_file), &open) == 0 &&
            stat(hostPath.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino)
            return m_file;
        std::fclose(m_file);
        m_file = nullptr;
        m_openPath.clear();
    }
    if (hostPath.empty())
        return nullptr;
    // Append mode keeps earlier lines across reopens; m_openPath is set only on success, so a
    // failed open leaves nothing cached.
    m_file = std::fopen(hostPath.c_str(), "a");
    if (m_file != nullptr)
        m_openPath = hostPath;
    return m_file;
}

void FilterDebugLog::Append(const char* format, ...) {
    std::FILE* file = OpenFor(fs::HostPath(m_enginePath));
    if (file == nullptr)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fflush(file);
}

void DebugTrace(const char* format, ...) {
    const char* target = std::getenv("FRAMZEL_TRACE");
    if (target == nullptr || *target == '\0')
        return;
    std::va_list arguments;
    va_start(arguments, format);
    // Only the exact value "1" selects standard error, and the mutex keeps lines from different
    // threads from interleaving; any other non-empty value is used as a file path.
    if (std::string_view(target) == "1") {
        static std::mutex lines;
        std::lock_guard lock(lines);
        std::vfprintf(stderr, format, arguments);
    } else {
        AppendTo(target, format, arguments);
    }
    va_end(arguments);
}

} // namespace fz::dsp
