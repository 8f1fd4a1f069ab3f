/*
 * Runs one conversion for the command line. It checks the paths, creates the engine control and
 * lays the overrides over its stored configuration. It then converts into a pending file beside
 * the target while an installed message pump reports progress and turns Ctrl-C into a stop. The
 * SIGINT handler and the pump share two atomics. One Ctrl-C stops and keeps the partial movie; a
 * second abandons it. On success the pending file is renamed over the target.
 */
#include "framzel/cli/ConvertJob.h"

#include "framzel/cli/CliConsole.h"
#include "framzel/cli/EngineControl.h"
#include "framzel/cli/ProgressDisplay.h"
#include "framzel/cli/SourceDiagnosis.h"
#include "framzel/client/CFramzel.h"
#include "fzctrl/control/ConvertParams.h"
#include "platform/ui/WindowMessages.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fz::cli {
namespace {

// Shared between the signal handler and the message pump: the count of SIGINTs and whether the run
// is abandoned.
std::atomic<int> g_interrupts{0};
std::atomic<bool> g_abandon{false};

extern "C" void OnInterrupt(int) {
    // fetch_add returns the earlier count. The first Ctrl-C sees 0 and only counts; the second
    // sees 1 and marks the run abandoned.
    if (g_interrupts.fetch_add(1) >= 1)
        g_abandon.store(true);
}

// SIGINT handled for the life of the object.
class InterruptHandler {
public:
    InterruptHandler() {
        // Reset so a count from an earlier run in the same process is not carried over.
        g_interrupts = 0;
        g_abandon = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptHandler() { sigaction(SIGINT, &m_previous, nullptr); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    struct sigaction m_previous {};
};

// The value starts at 0 and ok is not read, so the result is whatever GetRegKeyValue leaves in it.
long NamedValue(CFramzel& ctrl, const char* name) {
    long value = 0;
    Bool ok = kFalse;
    ctrl.GetRegKeyValue(name, &value, &ok);
    return value;
}

void ApplySettings(CFramzel& ctrl, const ConvertOverrides& o) {
    // Starts from the control's current configuration, so each override left unset keeps the
    // stored value.
    ConvertParams params{};
    Bool ok = kFalse;
    ctrl.GetConfig(reinterpret_cast<long>(&params), &ok);
    params.width = o.width.value_or(params.width);
    params.height = o.height.value_or(params.height);
    params.framerate = o.framerate.value_or(params.framerate);
    params.rotate = o.rotate.value_or(params.rotate);
    params.quality = o.quality.value_or(params.quality);
    params.jpegformat = o.jpegformat.value_or(params.jpegformat);
    params.channels = o.channels.value_or(params.channels);
    if (o.tempFolder) {
        // Zero-filled, and at most size − 1 bytes copied, so the field stays terminated and a
        // longer folder is cut.
        std::memset(params.temp_path, 0, sizeof params.temp_path);
        std::strncpy(params.temp_path, o.tempFolder->c_str(), sizeof params.temp_path - 1);
    }
    ctrl.ConvertSetParam(reinterpret_cast<long>(&params));
    // Each cut and equaliser value comes from its override, otherwise from the control's stored
    // named value.
    ctrl.SetEQ(static_cast<short>(o.equalizer.value_or(NamedValue(ctrl, "audio_eq"))));
    ctrl.SetVCut(ToBool(o.verticalCut.value_or(NamedValue(ctrl, "vertical_cut") != 0)));
    ctrl.CutOffWideScreen(
        ToBool(o.wideScreenCut.value_or(NamedValue(ctrl, "cutoff_widescreen") != 0)),
        o.wideScreenTop.value_or(NamedValue(ctrl, "cutoff_widescreentop")),
        o.wideScreenBottom.value_or(NamedValue(ctrl, "cutoff_widescreenbottom")));
}

// Where the control writes the movie: a name of this process beside the target, renamed over the
// target once the conversion has finished. So an abandoned conversion (a second Ctrl-C) never
// touches a movie already at the target: the control finishes what it is writing, and the file
// is removed.
std::string PendingMoviePath(const std::string& target) {
    // Target "out/clip.mp4" in process 4242 gives "out/.clip.mp4.framzel-cli-4242.mp4". A target
    // without a folder keeps it relative.
    const std::filesystem::path path(target);
    return (path.parent_path() /
            ("." + path.filename().string() + ".framzel-cli-" + std::to_string(getpid()) + ".mp4"))
        .string();
}

} // namespace

ExitStatus RunConversion(const std::string& source, const std::string& target,
                         const ConvertOverrides& overrides, const GlobalOptions& options) {
    // Refused before any control is created or any file is touched.
    if (const std::string why = CheckBeforeConverting(source, target); !why.empty()) {
        PrintError(why);
        return kExitFailed;
    }
    // A fast conversion plays nothing; the graph asks the sound output only which formats it
    // takes. The silent backend answers that on machines without a sound card too (a user's
    // own FRAMZEL_AUDIO stays).
    setenv("FRAMZEL_AUDIO", "null", 0);
    CFramzel ctrl;
    if (!CreateEngineControl(ctrl))
        return kExitFailed;
    ApplySettings(ctrl, overrides);

    InterruptHandler interrupts;
    const std::string pending = PendingMoviePath(target);
    ProgressDisplay progress(options.quiet, StandardErrorIsTerminal(), "converting");
    const auto started = std::chrono::steady_clock::now();
    auto lastPoll = started;
    bool stopAsked = false;
    // Installed only around ConvertStart. The first Ctrl-C seen asks for a single stop; after
    // that, calls fall through to progress polling.
    const ui::MessagePump previous = ui::SetMessagePump([&] {
        if (g_interrupts.load() > 0 && !stopAsked) {
            stopAsked = true;
            Bool stopped = kFalse;
            ctrl.ConvertStop(&stopped);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Progress is read at most every 100 ms, however often the pump runs.
        if (now - lastPoll < std::chrono::milliseconds(100))
            return;
        lastPoll = now;
        short state = 0;
        ctrl.GetConvertState(&state);
        // In any other state no times are read and the display keeps its last sample.
        if (state != 1 && state != 2)
            return;
        ProgressSample sample;
        ctrl.ConvertGetTotleTime(&sample.durationMs);
        ctrl.ConvertGetCurrentTime(&sample.positionMs);
        sample.elapsedSeconds = std::chrono::duration<double>(now - started).count();
        progress.Update(sample);
    });

    Bool converted = kFalse;
    ctrl.ConvertStart(source.c_str(), pending.c_str(), kTrue, &converted);
    // Restored before returning, so no later pumping reaches a lambda whose captures end with this
    // function.
    ui::SetMessagePump(previous);
    progress.Finish();

    std::error_code error;
    // Abandon wins over the result: even a finished conversion is removed after a second Ctrl-C.
    if (g_abandon.load()) {
        std::filesystem::remove(pending, error);
        PrintError("abandoned: no movie was written");
        return kExitFailed;
    }
    if (converted == kFalse) {
        std::filesystem::remove(pending, error);
        PrintError(ExplainFailure(source, target));
        return kExitFailed;
    }
    // Rename replaces an existing target only now, after a successful conversion. On failure the
    // pending file is removed.
    std::filesystem::rename(pending, target, error);
    if (error) {
        std::filesystem::remove(pending, error);
        PrintError("cannot write " + target);
        return kExitFailed;
    }
    // A single Ctrl-C still keeps the partial movie and exits with success.
    if (stopAsked)
        PrintError("stopped: the movie holds what was converted so far");
    std::printf("%s\n", target.c_str());
    return kExitDone;
}

} // namespace fz::cli
