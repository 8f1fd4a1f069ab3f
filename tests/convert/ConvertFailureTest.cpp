// Whole conversions that cannot finish: ConvertStart is FALSE, no movie is written, an earlier
// file at the target path stays as it was, and no intermediate or scratch file is left in the
// temporary folder or drive C:.
//  - sources the graph cannot convert (no sound, no pictures, not a media file), in both modes;
//  - a disk that fills during a fast conversion, made real with the file size limit of a child
//    process (every write past it fails with EFBIG, as on a full disk).
#include "fzctrl/control/CFramzelCtrl.h"
#include "fzctrl/convert/MovieInspector.h"
#include "platform/ui/WindowMessages.h"
#include "tests/control/ControlServerRegistration.h"
#include "tests/convert/MovieTestSupport.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace fz::test;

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

enum class Outcome { Converted, Refused, NeverStopped, Crashed };

// Every write of this process past `bytes` fails from now on.
void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &size);
}

// One fast conversion through the control in a child process whose files may reach `limit`
// bytes (none when 0). With `stopAtMs`, ConvertStop is called from the message pump once the
// conversion has passed that time, as the program's Stop button does, and the limit applies
// from then on: the disk fills while the stopped conversion's movie is written.
Outcome ConvertInChild(const fs::path& source, const fs::path& target, const fs::path& temp,
                       rlim_t limit, long stopAtMs = 0) {
    const pid_t child = fork();
    if (child == 0) {
        if (limit != 0 && stopAtMs == 0)
            LimitFileSize(limit);
        bool converted = false;
        bool stopped = stopAtMs == 0;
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
            fz::ui::MessagePump previous;
            if (stopAtMs > 0) {
                previous = fz::ui::SetMessagePump([&ctrl, &stopped, stopAtMs, limit] {
                    long current = 0;
                    ctrl.ConvertGetCurrentTime(&current);
                    if (current >= stopAtMs) {
                        LimitFileSize(limit);
                        fz::Bool done = fz::kFalse;
                        ctrl.ConvertStop(&done);
                        stopped = true;
                    }
                });
            }
            fz::Bool ok = fz::kFalse;
            ctrl.ConvertStart(source.c_str(), target.c_str(), fz::kTrue, &ok);
            converted = ok != fz::kFalse;
            if (stopAtMs > 0)
                fz::ui::SetMessagePump(previous);
        }
        _exit(!stopped ? 2 : converted ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Outcome::Crashed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return Outcome::Converted;
    case 1:
        return Outcome::Refused;
    case 2:
        return Outcome::NeverStopped;
    default:
        return Outcome::Crashed;
    }
}

// Nothing of a failed conversion into `dir` (its temporary folder `dir`/temp) is left.
void ExpectNothingLeftBehind(const fs::path& dir, const std::string& earlier) {
    EXPECT_EQ(ReadFile(dir / "movie.mp4"), earlier);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"movie.mp4", "temp"}));
    for (const auto& name : FolderEntries(dir / "temp"))
        ADD_FAILURE() << "left in the temporary folder: " << name;
    for (const auto& name : FolderEntries(DriveCDir()))
        EXPECT_TRUE(name.rfind("fz_", 0) != 0 && name.rfind("TempAudioFile", 0) != 0)
            << "left in drive C: " << name;
}

TEST(ConvertFailureTest, SourcesWithoutPicturesOrSoundAreRefusedInBothModes) {
    if (!RegisterControlServers())
        GTEST_FAIL() << "the servers could not be registered";
    const auto sources = FreshWorkDir("unusable-sources");
    WriteFile(sources / "text.avi", "a text file renamed .avi\n");
    WriteFile(sources / "empty.avi", "");
    struct Case {
        const char* name;
        fs::path source;
    };
    const std::vector<Case> cases = {
        {"video only", GeneratedClip(fz::mediagen::ClipKind::AviVideoOnly)},
        {"audio only", GeneratedClip(fz::mediagen::ClipKind::AviAudioOnly)},
        {"a text file renamed .avi", sources / "text.avi"},
        {"an empty file", sources / "empty.avi"},
    };
    for (const fz::Bool fast : {fz::kTrue, fz::kFalse}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", movie-make"));
            const auto dir = FreshWorkDir("unusable");
            fs::create_directories(dir / "temp");
            WriteFile(dir / "movie.mp4", "an earlier movie");
            fz::CFramzelCtrl ctrl;
            fz::ConvertParams params{};
            params.width = 176;
            params.height = 144;
            params.framerate = 5;
            params.samplerate = 8000;
            params.channels = 1;
            params.quality = 80;
            params.jpegformat = 1;
            std::strncpy(params.temp_path, ((dir / "temp").string() + "/").c_str(),
                         sizeof params.temp_path - 1);
            ctrl.ConvertSetParam(reinterpret_cast<long>(&params));
            fz::Bool ok = fz::kTrue;
            ctrl.ConvertStart(c.source.c_str(), (dir / "movie.mp4").c_str(), fast, &ok);
            EXPECT_EQ(ok, fz::kFalse);
            short state = -1;
            ctrl.GetConvertState(&state);
            EXPECT_EQ(state, 0);
            fz::Bool stopped = fz::kFalse;
            ctrl.ConvertStop(&stopped);
            ExpectNothingLeftBehind(dir, "an earlier movie");
        }
    }
}

TEST(ConvertFailureTest, AFullDiskFailsTheConversionAndLeavesNothingBehind) {
    if (!RegisterControlServers())
        GTEST_FAIL() << "the servers could not be registered";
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
        long stopAtMs;
    };
    const std::vector<Case> cases = {
        // The intermediate files and the 8000-Hz scratch file fit; the movie does not.
        {"the movie's folder fills", static_cast<rlim_t>(movie.size() - 8192), 0},
        // The filters' files outgrow it while the graph runs.
        {"the temporary folder fills", 48 * 1024, 0},
        // Stopped from a message: the movie of what was converted does not fit, and the
        // conversion must not report it as written.
        {"stopped, then the disk fills", 16 * 1024, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = FreshWorkDir("full-disk");
        fs::create_directories(dir / "temp");
        const fs::path target = dir / "movie.mp4";
        WriteFile(target, "an earlier movie at the target");

        EXPECT_EQ(ConvertInChild(source, target, dir / "temp", c.limit, c.stopAtMs),
                  Outcome::Refused);
        ExpectNothingLeftBehind(dir, "an earlier movie at the target");
    }
}

} // namespace
