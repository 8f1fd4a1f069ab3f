#pragma once

#include "framzel/app/MainSettings.h"
#include "fzctrl/control/ConvertParams.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz::app {

// The Option dialog's values, apart from its controls: what the main window fills in before
// the dialog opens and copies back after OK. Plain data; the rules below are the dialog's
// mapping between these values, the main window's conversion record and its other settings.
struct OptionValues {
    int width = 320;            // pixels, from the width list (176 or 320)
    int height = 240;           // pixels, from the height list (144 or 240)
    unsigned frameRate = 0;     // edit 1013, accepted 1..30
    int rotation = 0;           // degrees: 0, 90, 180 or 270
    bool fixedScale = false;    // "Fixed Image Scale:"
    int sampleRate = 8000;      // Hz (hidden list)
    int bitRate = 24000;        // bit/s (hidden list, kbit/s × 1000)
    bool mono = false;          // hidden "Mono"
    int codecChoice = 0;        // hidden list 1027: 0 "MP3", 1 "ADPCM"
    int secondCodecChoice = 0;  // hidden list 1056
    int thirdCodecChoice = 0;   // hidden list 1019
    bool yuv422 = false;        // "YUV422": the record's jpegformat 1
    int quality = 80;           // JPEG quality, slider range 10..100
    std::string tempFolder;     // the record's temp_path
    bool rotatePreview = false; // "Rotate Preview:"
    bool verticalCut = false;   // "Vertical Cut Off:"
    bool widescreenCut = false; // "Wide Screen Cut Off:"
    int topPercent = 5;         // slider range 1..40
    int bottomPercent = 10;     // slider range 1..40
    int eqLevel = 0;            // -12..+12 (hidden slider shows level + 12)
};

// Opening the dialog forces these four values into the main window's record, every time and
// whether or not the dialog is then confirmed.
void ForceOpeningValues(ConvertParams& params);

// The dialog's values for the main window's record (after ForceOpeningValues) and settings.
OptionValues ValuesFromMainWindow(const ConvertParams& params, const MainSettings& settings);

// Copies confirmed values back: width and height rounded up to a multiple of 16, the frame rate
// limited to at most 7, channels 1 for mono else 2, jpegformat 1 for YUV422 else 0, the temp
// folder (cut to what the record holds) and the five settings. The record's result fields and
// anything else the dialog does not edit stay as they are.
void ApplyToMainWindow(const OptionValues& values, ConvertParams& params, MainSettings& settings);

// The temp folder as OK leaves it: trailing white space removed; an empty text becomes drive
// C: in host form; a text with a blank is cut to its first folder part, up to and including
// its first '/' ("D:/My Temp/" gives "D:/"); a text with a blank but no '/' becomes drive C:.
std::string NormalizedTempFolder(std::string_view folder);

// The record's temp_path as text (up to its terminator, never past the field).
std::string TempPathText(const ConvertParams& params);

// The hidden audio lists' items and selection rules.
std::vector<std::string> SampleRateItems();
// kbit/s texts: "24".."160" for sample rates up to 31999 Hz, "32".."192" above.
std::vector<std::string> BitRateItems(int sampleRate);
// The first item whose text begins with `prefix`, or nothing.
std::optional<int> FirstItemStartingWith(const std::vector<std::string>& items,
                                         std::string_view prefix);
// The bit-rate list's selection for `bitRate` bit/s: the first item starting with bitRate/1000,
// otherwise item 1.
int BitRateSelection(const std::vector<std::string>& items, int bitRate);

// The rotation list's index for a rotation in degrees (unknown values select 0 degrees).
int RotationIndex(int degrees);

// Choosing 176 in the width list pairs it with 144, anything else with 240; choosing 144 in the
// height list pairs it with 176, anything else with 320. Only 176 × 144 and 320 × 240 exist.
int HeightForWidth(int width);
int WidthForHeight(int height);

// The vertical-cut rule: "Wide Screen Cut Off:", its two sliders and their labels are enabled
// exactly when vertical cut is checked, and "Fixed Image Scale:" exactly when it is not.
struct CutEnabling {
    bool widescreenControls;
    bool fixedScale;
};
CutEnabling CutEnablingFor(bool verticalCut);

// ADPCM in either visible-to-the-record codec list forces mono.
bool MonoAfterCodecChoice(bool mono, int secondCodecChoice, int codecChoice);

// Validation of the dialog's numeric edits. Returns the message that refuses `text`, or nothing
// when it is a number in [min, max]. Unsigned edits accept digits only (surrounding blanks
// allowed); signed edits also a leading sign.
enum class EditKind { kUnsigned, kSigned };
std::optional<std::string> ValidationMessage(std::string_view text, EditKind kind, long min,
                                             long max);
// The accepted value of a text that ValidationMessage passes.
long EditNumber(std::string_view text);

// The dialog's message texts.
inline constexpr const char* kNotPositiveIntegerMessage = "“请填入一个正整数。”";
inline constexpr const char* kNotIntegerMessage = "请键入一个整数。";
inline constexpr const char* kOutOfRangeMessage = "“请填入一个在%1和%2之间的整数。”";

} // namespace fz::app
