// Ctrl-C during framzel-cli convert, sent as a real SIGINT to the running program: once stops
// the conversion the way the Stop button does and the movie holds what was converted; twice
// abandons it, leaving no file and the earlier movie at the target as it was.
#include "fzctrl/convert/MovieInspector.h"
#include "tests/cli/CliRunner.h"
#include "tests/control/ControlServerRegistration.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace fz::test;

// A source long enough that its conversion is still running when the test signals it, on any
// machine: a minute of 320 x 240 at 25 pictures per second (about 360 pictures kept).
constexpr double kSourceSeconds = 60.0;

fs::path LongSource() {
    fz::mediagen::ClipOptions options;
    options.kind = fz::mediagen::ClipKind::AviMpeg4Mp3;
    options.durationSeconds = kSourceSeconds;
    return GeneratedClip("interrupted-60s.avi", options);
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of the conversion's frame file in `temp` (0 before it exists).
std::uintmax_t FrameFileBytes(const fs::path& temp) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temp, error))
        if (entry.path().extension() == ".mjpg")
            return entry.file_size(error);
    return 0;
}

// True while a SIGINT sent to `pid` has not been taken by the process yet. Two signals sent
// while the first still waits would count as one.
bool InterruptPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::uint64_t bit = std::uint64_t{1} << (SIGINT - 1);
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            std::uint64_t mask = 0;
            std::istringstream(line.substr(7)) >> std::hex >> mask;
            if (mask & bit)
                return true;
        }
    }
    return false;
}

// Nothing of the conversion is left in the temporary folder or drive C:.
void ExpectNoIntermediateFiles(const fs::path& temp) {
    EXPECT_TRUE(Entries(temp).empty()) << "left in the temporary folder: " << Entries(temp)[0];
    for (const auto& name : Entries(DriveCDir()))
        EXPECT_TRUE(name.rfind("fz_", 0) != 0 && name.rfind("TempAudioFile", 0) != 0)
            << "left in drive C: " << name;
}

class CliInterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RegisterControlServers())
            GTEST_FAIL() << "the servers could not be registered";
        source = LongSource();
        ASSERT_FALSE(source.empty());
        dir = FreshWorkDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        temp = dir / "temp";
        fs::create_directories(temp);
        target = dir / "movie.mp4";
    }

    // Starts the conversion and waits until it has written pictures; false when it ended first.
    bool StartAndWaitForPictures(std::unique_ptr<CliProcess>& cli) {
        cli = std::make_unique<CliProcess>(
            std::vector<std::string>{"convert", "--size", "176x144", "--temp", temp.string(),
                                     source.string(), target.string()});
        const bool writing =
            WaitUntil([&] { return FrameFileBytes(temp) >= 16384 || !cli->Running(); });
        return writing && cli->Running();
    }

    fs::path source;
    fs::path dir;
    fs::path temp;
    fs::path target;
};

TEST_F(CliInterruptTest, OneCtrlCWritesTheMovieOfWhatWasConverted) {
    std::unique_ptr<CliProcess> cli;
    ASSERT_TRUE(StartAndWaitForPictures(cli)) << cli->ErrorSoFar();
    kill(cli->Pid(), SIGINT);
    const CliResult result = cli->Wait();

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, target.string() + "\n");
    EXPECT_NE(result.err.find("stopped"), std::string::npos) << result.err;
    const std::string bytes = ReadFile(target);
    const fz::MovieInspection movie =
        fz::InspectMovie({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_TRUE(movie.IsSound()) << (movie.faults.empty() ? "" : movie.faults.front());
    EXPECT_EQ(movie.width, 176u);
    EXPECT_EQ(movie.height, 144u);
    // Part of the source: some pictures, fewer than the whole minute gives (6.01 a second).
    EXPECT_GT(movie.frames.size(), 0u);
    EXPECT_LT(movie.frames.size(), static_cast<std::size_t>(kSourceSeconds * 6.01) - 6);
    EXPECT_EQ(movie.frameCountField, movie.frames.size());
    ASSERT_TRUE(movie.hasSound);
    EXPECT_GT(movie.SoundDurationMs(), 0u);
    EXPECT_LT(movie.SoundDurationMs(), static_cast<std::uint64_t>(kSourceSeconds * 1000));
    for (std::size_t k = 1; k < movie.frames.size(); ++k)
        EXPECT_GT(movie.frames[k].timeStampMs, movie.frames[k - 1].timeStampMs) << k;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"movie.mp4", "temp"}));
    ExpectNoIntermediateFiles(temp);
}

TEST_F(CliInterruptTest, TwoCtrlCsLeaveNoMovieAndTheEarlierFileUntouched) {
    WriteFile(target, "an earlier movie at the target");
    std::unique_ptr<CliProcess> cli;
    ASSERT_TRUE(StartAndWaitForPictures(cli)) << cli->ErrorSoFar();
    kill(cli->Pid(), SIGINT);
    ASSERT_TRUE(WaitUntil([&] { return !InterruptPending(cli->Pid()); }));
    kill(cli->Pid(), SIGINT);
    const CliResult result = cli->Wait();

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find("abandoned"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(target), "an earlier movie at the target");
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"movie.mp4", "temp"}));
    ExpectNoIntermediateFiles(temp);
}

} // namespace
