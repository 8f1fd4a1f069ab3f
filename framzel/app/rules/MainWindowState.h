#pragma once

#include <array>
#include <optional>

// The main window's states and which of its controls each state enables. The window applies
// the row of a state when it enters it; the table is data so that tests read it without a
// window. Pure data; any thread.
namespace fz::app {

enum class MainState { Idle, Playing, Previewing, Paused, Recording };

// The controls that change with the state, by their template ids.
enum class StateControl {
    PlayButton,        // 1020
    PlayStopButton,    // 1021
    OptionButton,      // 1010
    StartButton,       // 1007
    PauseButton,       // 1012, caption "Pause" or "Go"
    RecordButton,      // 1011
    ConvertStopButton, // 1009
    FileFields,        // 1000-1003: both edits and both "..." buttons
    Count
};

// Whether the seek slider shows in a state.
enum class SeekVisibility {
    Hidden,
    Unchanged,
    Disabled,         // disabled, shown or hidden as before
    ShownWhenSeekable // shown and enabled when the conversion can seek, else hidden
};

struct StateRow {
    // Enabled or disabled; nothing: left as it was (play-back leaves the Movie Make pane alone).
    std::array<std::optional<bool>, static_cast<int>(StateControl::Count)> enabled;
    const char* pauseCaption = nullptr; // nothing: unchanged
    SeekVisibility seek = SeekVisibility::Unchanged;

    std::optional<bool> Enabled(StateControl control) const {
        return enabled[static_cast<int>(control)];
    }
};

inline constexpr const char* kPauseCaption = "Pause";
inline constexpr const char* kGoCaption = "Go";

const StateRow& RowOf(MainState state);

const char* StateName(MainState state);

} // namespace fz::app
