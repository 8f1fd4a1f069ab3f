// framzel-cli batch --jobs N converts N files at once, each in a child process, on a folder of
// good files and one that is not a video: the good ones are converted, the bad one reported,
// and the exit status says that a file failed. The test holds
// one conversion still (SIGSTOP) and watches the batch's children: with two jobs another
// conversion runs beside the held one; with one job none does until it is let go. Nothing here
// depends on how fast the machine is.
#include "tests/cli/CliRunner.h"
#include "tests/control/ControlServerRegistration.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace fz::test;

// True when the process runs framzel-cli convert. A child is held only once it runs the
// conversion: between its creation and its exec the batch waits for it.
bool RunsConvert(const fs::path& process) {
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::string word;
    while (std::getline(in, word, '\0'))
        if (word == "convert")
            return true;
    return false;
}

// The conversions that the child processes of `parent` run and that have not ended, from /proc.
std::set<pid_t> RunningChildren(pid_t parent) {
    std::set<pid_t> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // pid (comm) state ppid ...: the command name may hold spaces and parentheses.
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        std::istringstream fields(text.substr(close + 1));
        if (!(fields >> state >> ppid))
            continue;
        if (ppid == parent && state != 'Z' && state != 'X' && RunsConvert(entry.path()))
            children.insert(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

TEST(CliBatchParallelTest, JobsConvertFilesAtTheSameTimeAndReportTheBadOnes) {
    if (!RegisterControlServers())
        GTEST_FAIL() << "the servers could not be registered";
    fz::mediagen::ClipOptions options;
    options.durationSeconds = 10;
    const fs::path clip = GeneratedClip("batch-10s.avi", options);
    ASSERT_FALSE(clip.empty());

    struct Case {
        int jobs;
        bool overlap;
    };
    for (const Case c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE("--jobs " + std::to_string(c.jobs));
        const auto dir = FreshWorkDir("batch-jobs-" + std::to_string(c.jobs));
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        for (const char* name : {"a.avi", "b.avi", "c.avi"})
            fs::copy_file(clip, dir / "in" / name);
        WriteFile(dir / "in" / "bad.avi", "not a video");
        CliProcess batch({"batch", (dir / "in").string(), "--out", (dir / "out").string(), "--jobs",
                          std::to_string(c.jobs)});

        // Hold the first conversion seen; it cannot end while held.
        pid_t held = 0;
        ASSERT_TRUE(WaitUntil([&] {
            const auto children = RunningChildren(batch.Pid());
            if (!children.empty())
                held = *children.begin();
            return held != 0 || !batch.Running();
        }));
        ASSERT_NE(held, 0) << "no conversion was seen";
        kill(held, SIGSTOP);
        auto another = [&] {
            const auto children = RunningChildren(batch.Pid());
            return children.size() > (children.count(held) != 0 ? 1u : 0u);
        };
        if (c.overlap) {
            EXPECT_TRUE(WaitUntil(another)) << "no second conversion beside the held one";
        } else {
            // With one job the batch waits for the held conversion; a short look suffices to
            // show that nothing else started (a fault would start the next file at once).
            EXPECT_FALSE(WaitUntil(another, std::chrono::milliseconds(1500)));
        }
        kill(held, SIGCONT);

        const CliResult result = batch.Wait();
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_NE(result.out.find("bad.avi: failed ("), std::string::npos) << result.out;
        for (const char* name : {"a.avi", "b.avi", "c.avi"})
            EXPECT_NE(result.out.find(name + std::string(": yes")), std::string::npos)
                << result.out;
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
            EXPECT_GT(fs::file_size(dir / "out" / name), 176u) << name;
        EXPECT_FALSE(fs::exists(dir / "out" / "bad.mp4"));
    }
}

} // namespace
