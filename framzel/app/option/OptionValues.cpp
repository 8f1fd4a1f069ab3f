/*
 * Holds the Option dialog's logic that needs no widgets. It forces the record's opening size and
 * audio rates, and copies between the conversion record plus settings and OptionValues in both
 * directions. It also supplies the fixed item lists, the index lookups into them, and the parsing
 * and range checking of the numeric edits. The functions touch nothing beyond their arguments. The
 * dialog calls ForceOpeningValues and ValuesFromMainWindow when it is built, the list and
 * validation helpers while it is open, and ApplyToMainWindow after OK.
 */
#include "framzel/app/option/OptionValues.h"

#include "platform/fs/DriveC.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace fz::app {

namespace {

constexpr int kForcedWidth = 320;
constexpr int kForcedHeight = 240;
constexpr int kForcedSampleRate = 8000; // Hz
constexpr int kForcedBitRate = 24000;   // bit/s
// ApplyToMainWindow caps the record's frame rate at this value, so an accepted edit of 30 is
// stored as 7.
constexpr unsigned kMaxRecordFrameRate = 7;
// 22050 and 24000 Hz get the first bit-rate set; 32000 and 44100 Hz get the second.
constexpr int kHighSampleRateFrom = 32000; // Hz: the bit-rate list's second set starts here

// The same six characters that isspace accepts in the C locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int RoundUpTo16(int value) {
    // Rounds up to a multiple of 16: 176 stays 176, 170 becomes 176 and 241 becomes 256.
    return (value + 15) / 16 * 16;
}

std::string DriveCRoot() {
    return fs::HostPath("C:\\");
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Replace(std::string text, std::string_view what, std::string_view with) {
    // Only the first occurrence of `what` is replaced.
    const auto at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

void ForceOpeningValues(ConvertParams& params) {
    params.width = kForcedWidth;
    params.height = kForcedHeight;
    params.samplerate = kForcedSampleRate;
    params.bitrate = kForcedBitRate;
}

OptionValues ValuesFromMainWindow(const ConvertParams& params, const MainSettings& settings) {
    OptionValues values;
    // Width, height and the audio rates come from the forced constants rather than the record, so
    // the dialog opens with 320 × 240, 8000 Hz and 24000 bit/s.
    values.width = kForcedWidth;
    values.height = kForcedHeight;
    values.frameRate = static_cast<unsigned>(params.framerate);
    values.sampleRate = kForcedSampleRate;
    values.bitRate = kForcedBitRate;
    values.rotation = params.rotate;
    values.mono = params.channels == 1;
    values.codecChoice = params.audiocodec;
    values.tempFolder = TempPathText(params);
    values.rotatePreview = settings.rotatePreview != 0;
    values.quality = params.quality;
    values.widescreenCut = settings.widescreenCut != 0;
    values.yuv422 = params.jpegformat == 1;
    values.verticalCut = settings.verticalCut != 0;
    values.eqLevel = settings.eqLevel;
    values.topPercent = settings.widescreenTop;
    values.bottomPercent = settings.widescreenBottom;
    values.fixedScale = params.fixed != 0;
    return values;
}

void ApplyToMainWindow(const OptionValues& values, ConvertParams& params, MainSettings& settings) {
    params.width = RoundUpTo16(values.width);
    params.height = RoundUpTo16(values.height);
    // The frame rate is capped: 30 is stored as 7, while 5 stays 5.
    params.framerate = static_cast<std::int32_t>(std::min(values.frameRate, kMaxRecordFrameRate));
    params.samplerate = values.sampleRate;
    params.bitrate = values.bitRate;
    params.rotate = values.rotation;
    params.audiocodec = values.codecChoice;
    params.quality = values.quality;
    params.fixed = values.fixedScale ? 1 : 0;
    params.channels = values.mono ? 1 : 2;
    params.jpegformat = values.yuv422 ? 1 : 0;
    settings.eqLevel = values.eqLevel;
    settings.rotatePreview = values.rotatePreview ? 1 : 0;
    settings.verticalCut = values.verticalCut ? 1 : 0;
    settings.widescreenTop = values.topPercent;
    settings.widescreenCut = values.widescreenCut ? 1 : 0;
    settings.widescreenBottom = values.bottomPercent;
    // The whole buffer is zeroed before copying at most kTempPathSize - 1 bytes. This keeps a
    // terminating NUL in place and cuts off a longer folder.
    const std::size_t length = std::min(values.tempFolder.size(), kTempPathSize - 1);
    std::memset(params.temp_path, 0, kTempPathSize);
    std::memcpy(params.temp_path, values.tempFolder.data(), length);
}

std::string NormalizedTempFolder(std::string_view folder) {
    // Only trailing blanks are removed. Leading blanks stay and count in the blank test below.
    while (!folder.empty() && IsBlank(folder.back()))
        folder.remove_suffix(1);
    if (folder.empty())
        return DriveCRoot();
    if (std::find_if(folder.begin(), folder.end(), IsBlank) == folder.end())
        return std::string(folder);
    const auto slash = folder.find('/');
    // A text with a blank and no folder separator names no folder at all; drive C: stands in
    // for it, as for an empty text, so that the engine is never handed an empty folder.
    if (slash == std::string_view::npos)
        return DriveCRoot();
    // Keeps the text up to and including the first slash, so "/tmp/my dir" gives "/".
    return std::string(folder.substr(0, slash + 1));
}

std::string TempPathText(const ConvertParams& params) {
    // When the buffer holds no NUL, all kTempPathSize bytes are taken.
    const char* end = static_cast<const char*>(std::memchr(params.temp_path, 0, kTempPathSize));
    return std::string(params.temp_path, end != nullptr ? end : params.temp_path + kTempPathSize);
}

std::vector<std::string> SampleRateItems() {
    return {"8000", "16000", "22050", "24000", "32000", "44100"};
}

std::vector<std::string> BitRateItems(int sampleRate) {
    if (sampleRate < kHighSampleRateFrom)
        return {"24", "32", "48", "64", "80", "96", "112", "128", "144", "160"};
    return {"32", "48", "64", "80", "96", "112", "128", "160", "192"};
}

std::optional<int> FirstItemStartingWith(const std::vector<std::string>& items,
                                         std::string_view prefix) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (std::string_view(items[i]).substr(0, prefix.size()) == prefix)
            return static_cast<int>(i);
    return std::nullopt;
}

int BitRateSelection(const std::vector<std::string>& items, int bitRate) {
    // 24000 gives "24", which is index 0 in the low set. The high set has no "24", so it falls
    // back to index 1 ("48").
    return FirstItemStartingWith(items, std::to_string(bitRate / 1000)).value_or(1);
}

int RotationIndex(int degrees) {
    switch (degrees) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        // Any other value, including a negative one, maps to index 0 (the "0" item).
        return 0;
    }
}

int HeightForWidth(int width) {
    return width == 176 ? 144 : 240;
}

int WidthForHeight(int height) {
    return height == 144 ? 176 : 320;
}

CutEnabling CutEnablingFor(bool verticalCut) {
    return {verticalCut, !verticalCut};
}

bool MonoAfterCodecChoice(bool mono, int secondCodecChoice, int codecChoice) {
    constexpr int kAdpcm = 1;
    return mono || secondCodecChoice == kAdpcm || codecChoice == kAdpcm;
}

std::optional<std::string> ValidationMessage(std::string_view text, EditKind kind, long min,
                                             long max) {
    const std::string_view notANumber =
        kind == EditKind::kUnsigned ? kNotPositiveIntegerMessage : kNotIntegerMessage;
    std::string_view digits = TrimBlanks(text);
    bool negative = false;
    // A sign is accepted only for signed edits. For an unsigned edit, "+5" or "-5" fails the digit
    // test and gets the not-a-number message.
    if (kind == EditKind::kSigned && !digits.empty() &&
        (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(notANumber);
    // Saturates instead of overflowing: a huge number is simply out of range.
    long value = 0;
    for (char c : digits)
        value = std::min<long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
    if (negative)
        value = -value;
    // For example, width "400" against 80..320 yields the range message with %1 replaced by 80 and
    // %2 by 320.
    if (value < min || value > max)
        return Replace(Replace(kOutOfRangeMessage, "%1", std::to_string(min)), "%2",
                       std::to_string(max));
    return std::nullopt;
}

long EditNumber(std::string_view text) {
    std::string_view digits = TrimBlanks(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    long value = 0;
    for (char c : digits) {
        // Parsing stops at the first non-digit: " 12ab" gives 12, "abc" gives 0 and "-7" gives -7.
        // A sign is accepted whatever the edit kind.
        if (c < '0' || c > '9')
            break;
        value = std::min<long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return negative ? -value : value;
}

} // namespace fz::app
