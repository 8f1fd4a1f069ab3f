#pragma once

namespace fz::app {

// The main window's settings that are not part of the conversion record: filled at start-up
// from the first control's named registry values (GetRegKeyValue), changed by the Option
// dialog and the batch pane's "Over Write:" check, and applied to each conversion through the
// control's SetEQ, SetVCut, CutOffWideScreen and SetPreviewRotate. Owned by the main window;
// the Option dialog and the batch pane get a reference for their lifetime. GUI thread only.
struct MainSettings {
    int eqLevel = 0;          // -12..+12, "audio_eq"
    int verticalCut = 0;      // "vertical_cut"
    int widescreenCut = 0;    // "cutoff_widescreen"
    int widescreenTop = 0;    // percent, "cutoff_widescreentop"
    int widescreenBottom = 0; // percent, "cutoff_widescreenbottom"
    int overwrite = 0;        // "over_write"
    int rotatePreview = 1;    // "rotate_preview"
};

// The registry value names, as the settings store knows them.
inline constexpr const char* kEqLevelValue = "audio_eq";
inline constexpr const char* kVerticalCutValue = "vertical_cut";
inline constexpr const char* kWidescreenCutValue = "cutoff_widescreen";
inline constexpr const char* kWidescreenTopValue = "cutoff_widescreentop";
inline constexpr const char* kWidescreenBottomValue = "cutoff_widescreenbottom";
inline constexpr const char* kOverwriteValue = "over_write";
inline constexpr const char* kRotatePreviewValue = "rotate_preview";

} // namespace fz::app
