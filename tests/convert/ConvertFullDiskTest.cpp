// A disk that fills during a whole fast conversion, made real with the file size limit of a
// child process (every write past it fails with EFBIG, as on a full disk): ConvertStart is
// FALSE, no movie is written, an earlier file at the target path stays as it was, and no
// intermediate or scratch file is left in the temporary folder or drive C:.
#include "fzctrl/control/CFramzelCtrl.h"
#include "fzctrl/convert/MovieInspector.h"
#include "tests/convert/MovieTestSupport.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace fz::test;

bool RegisterServers() {
    const fs::path bin = fs::path(FRAMZEL_BINARY_DIR) / "bin";
    for (const char* library : {"libfzmedia.so", "libfzdsp.so"}) {
        if (!fs::exists(bin / library))
            return false;
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + (bin / "fzregsvr").string() +
                                    "' '" + (bin / library).string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return true;
}

// 10 s of 320 x 240 MS-MPEG-4 with 8-bit mono sound at 11025 Hz: the sound intermediate
// (16-bit, 11025 Hz) and the 8000-Hz scratch file stay well below the frame file at quality 95.
constexpr double kSourceSeconds = 10.0;
constexpr std::uintmax_t kSoundFileBytes = 11025 * 2 * 10 + 44;

fs::path Source() {
    fz::mediagen::ClipOptions options;
    options.kind = fz::mediagen::ClipKind::AviMsmpeg4v2Pcm8;
    options.durationSeconds = kSourceSeconds;
    return GeneratedClip("full-disk-10s.avi", options);
}

enum class Outcome { Converted, Refused, Crashed };

// One fast conversion through the control in a child process whose files may reach `limit`
// bytes (none when 0).
Outcome ConvertInChild(const fs::path& source, const fs::path& target, const fs::path& temp,
                       rlim_t limit) {
    const pid_t child = fork();
    if (child == 0) {
        if (limit != 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size{};
            getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &size);
        }
        bool converted = false;
        {
            fz::CFramzelCtrl ctrl;
            fz::ConvertParams params{};
            params.width = 320;
            params.height = 240;
            params.framerate = 5;
            params.samplerate = 8000;
            params.bitrate = 24000;
            params.channels = 1;
            params.quality = 95;
            params.jpegformat = 1;
            std::strncpy(params.temp_path, (temp.string() + "/").c_str(),
                         sizeof params.temp_path - 1);
            ctrl.ConvertSetParam(reinterpret_cast<long>(&params));
            fz::Bool ok = fz::kFalse;
            ctrl.ConvertStart(source.c_str(), target.c_str(), fz::kTrue, &ok);
            converted = ok != fz::kFalse;
        }
        _exit(converted ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Outcome::Crashed;
    return WEXITSTATUS(status) == 0 ? Outcome::Converted : Outcome::Refused;
}

TEST(ConvertFullDiskTest, AFullDiskFailsTheConversionAndLeavesNothingBehind) {
    if (!RegisterServers())
        GTEST_SKIP() << "the filter library is not part of this build";
    const fs::path source = Source();
    ASSERT_FALSE(source.empty());

    // The same conversion with room enough: the sizes its files reach.
    const auto probe = FreshWorkDir("full-disk-probe");
    ASSERT_EQ(ConvertInChild(source, probe / "movie.mp4", probe, 0), Outcome::Converted);
    const std::string movie = ReadFile(probe / "movie.mp4");
    const fz::MovieInspection inspection =
        fz::InspectMovie({reinterpret_cast<const std::uint8_t*>(movie.data()), movie.size()});
    ASSERT_TRUE(inspection.IsSound());
    const std::uintmax_t frameFileBytes = inspection.videoSize;
    ASSERT_GT(movie.size() - 8192, frameFileBytes + 4096)
        << "the intermediate files must fit below the limit of the first case";
    ASSERT_GT(movie.size() - 8192, kSoundFileBytes + 4096);

    struct Case {
        const char* name;
        rlim_t limit;
    };
    const std::vector<Case> cases = {
        // The intermediate files and the 8000-Hz scratch file fit; the movie does not.
        {"the movie's folder fills", static_cast<rlim_t>(movie.size() - 8192)},
        // The filters' files outgrow it while the graph runs.
        {"the temporary folder fills", 48 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = FreshWorkDir("full-disk");
        fs::create_directories(dir / "temp");
        const fs::path target = dir / "movie.mp4";
        WriteFile(target, "an earlier movie at the target");

        EXPECT_EQ(ConvertInChild(source, target, dir / "temp", c.limit), Outcome::Refused);
        EXPECT_EQ(ReadFile(target), "an earlier movie at the target");
        EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"movie.mp4", "temp"}));
        for (const auto& name : FolderEntries(dir / "temp"))
            ADD_FAILURE() << "left in the temporary folder: " << name;
        for (const auto& name : FolderEntries(DriveCDir()))
            EXPECT_TRUE(name.rfind("fz_", 0) != 0 && name.rfind("TempAudioFile", 0) != 0)
                << "left in drive C: " << name;
    }
}

} // namespace
