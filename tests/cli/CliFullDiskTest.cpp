// framzel-cli convert into a folder whose disk fills while the movie is written: a real small
// disk (tmpfs) mounted in a mount namespace of this test process alone, so nothing outside the
// test sees it and it goes with the process. Exit status 1 with the "disk full" reason, no
// movie, the earlier file at the target as it was, nothing left in the temporary folder or
// drive C:. Skipped where the system allows no private mount.
#include "tests/cli/CliRunner.h"
#include "tests/control/ControlServerRegistration.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace fz::test;

bool WriteText(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Moves this process into a mount namespace of its own, as root of a user namespace when it
// is not root already. False when the system does not allow it.
bool EnterPrivateMountNamespace() {
    if (geteuid() == 0)
        return unshare(CLONE_NEWNS) == 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    return WriteText("/proc/self/setgroups", "deny") &&
           WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A `size` tmpfs at `folder`, seen only by this process and the programs it starts, and
// unmounted again when the object goes, so that the test's folder can be removed.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, const std::string& size)
        : m_folder(folder) {
        m_mounted = EnterPrivateMountNamespace() &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          ("size=" + size + ",mode=0755").c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliFullDiskTest, AMovieThatDoesNotFitFailsWithTheReasonAndKeepsTheEarlierFile) {
    const auto dir = FreshWorkDir("full-disk");
    fs::create_directories(dir / "disk");
    fs::create_directories(dir / "temp");
    // 10 s at 176 x 144 makes a movie of about 250 kB; the disk holds 96 kB.
    const SmallDisk disk(dir / "disk", "96k");
    if (!disk.Mounted())
        GTEST_SKIP() << "no private mount here: " << std::strerror(errno);
    if (!RegisterControlServers())
        GTEST_FAIL() << "the servers could not be registered";
    fz::mediagen::ClipOptions options;
    options.durationSeconds = 10;
    const fs::path source = GeneratedClip("full-disk-10s.avi", options);
    ASSERT_FALSE(source.empty());
    const fs::path target = dir / "disk" / "movie.mp4";
    WriteFile(target, "an earlier movie at the target");

    const CliResult result = RunCli({"convert", "--size", "176x144", "--temp",
                                     (dir / "temp").string(), source.string(), target.string()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find("full"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(target), "an earlier movie at the target");
    EXPECT_EQ(Entries(dir / "disk"), std::vector<std::string>{"movie.mp4"});
    EXPECT_EQ(Entries(dir / "temp"), std::vector<std::string>{});
    for (const auto& name : Entries(DriveCDir()))
        EXPECT_TRUE(name.rfind("fz_", 0) != 0 && name.rfind("TempAudioFile", 0) != 0)
            << "left in drive C: " << name;
}

} // namespace
