/*
 * Keeps one constant row per main state and hands it out by state. Both lookups send Idle, and any
 * value not listed, to the idle row and the name "Idle".
 */
#include "framzel/app/rules/MainWindowState.h"

namespace fz::app {
namespace {

// Cell shorthand: enabled, disabled, or left as the window already has it.
constexpr std::optional<bool> E = true;
constexpr std::optional<bool> D = false;
constexpr std::optional<bool> U = std::nullopt;

// Columns: Play, Stop (play-back), Option, Start, Pause/Go, Record, Stop (conversion), the
// file fields.
const StateRow kIdle{{E, D, E, E, D, D, D, E}, kPauseCaption, SeekVisibility::Hidden};
// Only the two play buttons are set here. A null caption leaves the Pause/Go text as it is.
const StateRow kPlaying{{D, E, U, U, U, U, U, U}, nullptr, SeekVisibility::Disabled};
const StateRow kPreviewing{
    {D, D, D, D, E, E, E, D}, kPauseCaption, SeekVisibility::ShownWhenSeekable};
const StateRow kPaused{{D, D, D, D, E, D, E, D}, kGoCaption, SeekVisibility::Unchanged};
const StateRow kRecording{{D, D, D, D, D, D, E, D}, nullptr, SeekVisibility::Disabled};

} // namespace

const StateRow& RowOf(MainState state) {
    switch (state) {
    case MainState::Playing:
        return kPlaying;
    case MainState::Previewing:
        return kPreviewing;
    case MainState::Paused:
        return kPaused;
    case MainState::Recording:
        return kRecording;
    case MainState::Idle:
        break;
    }
    return kIdle;
}

const char* StateName(MainState state) {
    switch (state) {
    case MainState::Playing:
        return "Playing";
    case MainState::Previewing:
        return "Previewing";
    case MainState::Paused:
        return "Paused";
    case MainState::Recording:
        return "Recording";
    case MainState::Idle:
        break;
    }
    return "Idle";
}

} // namespace fz::app
