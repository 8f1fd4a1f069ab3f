// The Option dialog's rules without a window: the mapping between the dialog's values, the
// main window's record and settings, the temp-folder rule, the bit-rate lists and validation.
#include "framzel/app/option/OptionValues.h"
#include "platform/fs/DriveC.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace fz::app;

// Zero-initialised, then copied with at most size-1 bytes, so the field's last byte stays zero and
// the path is always terminated.
fz::ConvertParams RecordWithTempPath(const char* path) {
    fz::ConvertParams params{};
    std::strncpy(params.temp_path, path, sizeof params.temp_path - 1);
    return params;
}

// Opening changes only size and sound: 176x144 becomes 320x240, and 44100/128000 becomes
// 8000/24000. Frame rate 6 and largestFrame 1234 are kept. The values then read one channel as
// mono, jpegformat 1 as YUV422, and fixed 1 as fixed scale.
TEST(OptionValuesTest, OpeningForcesTheSizeAndSoundAndTakesTheRest) {
    fz::ConvertParams params = RecordWithTempPath("/data/tmp/");
    params.width = 176;
    params.height = 144;
    params.samplerate = 44100;
    params.bitrate = 128000;
    params.framerate = 6;
    params.rotate = 270;
    params.channels = 1;
    params.quality = 55;
    params.jpegformat = 1;
    params.fixed = 1;
    params.largestFrame = 1234;
    ForceOpeningValues(params);
    EXPECT_EQ(params.width, 320);
    EXPECT_EQ(params.height, 240);
    EXPECT_EQ(params.samplerate, 8000);
    EXPECT_EQ(params.bitrate, 24000);
    EXPECT_EQ(params.framerate, 6);
    EXPECT_EQ(params.largestFrame, 1234);

    MainSettings settings;
    settings.verticalCut = 1;
    settings.widescreenTop = 16;
    settings.widescreenBottom = 15;
    settings.eqLevel = -4;
    settings.rotatePreview = 0;
    const OptionValues values = ValuesFromMainWindow(params, settings);
    EXPECT_EQ(values.frameRate, 6u);
    EXPECT_EQ(values.rotation, 270);
    EXPECT_TRUE(values.mono);
    EXPECT_TRUE(values.yuv422);
    EXPECT_TRUE(values.fixedScale);
    EXPECT_EQ(values.quality, 55);
    EXPECT_EQ(values.tempFolder, "/data/tmp/");
    EXPECT_TRUE(values.verticalCut);
    // widescreenCut was left at MainSettings' default, so it reads as false.
    EXPECT_FALSE(values.widescreenCut);
    EXPECT_FALSE(values.rotatePreview);
    EXPECT_EQ(values.topPercent, 16);
    EXPECT_EQ(values.bottomPercent, 15);
    EXPECT_EQ(values.eqLevel, -4);
}

// Width and height are rounded up to multiples of 16: 100 becomes 112 (7x16) and 130 becomes 144
// (9x16). The frame rate is limited to 7, so 30 becomes 7. largestFrame (99) is never touched.
TEST(OptionValuesTest, ConfirmedValuesMapOntoTheRecordAndSettings) {
    struct Case {
        int width, height;
        unsigned frameRate;
        int recordWidth, recordHeight, recordFrameRate;
    };
    const Case cases[] = {
        {320, 240, 30, 320, 240, 7}, // accepted by the dialog, limited in the record
        {176, 144, 7, 176, 144, 7},  // both already multiples of 16
        {100, 130, 1, 112, 144, 1},  // rounded up to multiples of 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        fz::ConvertParams params = RecordWithTempPath("/old/");
        params.largestFrame = 99;
        MainSettings settings;
        OptionValues values;
        values.width = c.width;
        values.height = c.height;
        values.frameRate = c.frameRate;
        values.rotation = 90;
        // Checked mono gives channels 1, and checked YUV422 gives jpegformat 1, as the checks
        // below expect.
        values.mono = true;
        values.yuv422 = true;
        values.fixedScale = true;
        values.codecChoice = 1;
        values.quality = 42;
        values.sampleRate = 44100;
        values.bitRate = 48000;
        values.tempFolder = "/new/tmp/";
        values.rotatePreview = false;
        values.verticalCut = true;
        values.widescreenCut = true;
        values.topPercent = 21;
        values.bottomPercent = 22;
        values.eqLevel = 12;
        ApplyToMainWindow(values, params, settings);
        EXPECT_EQ(params.width, c.recordWidth);
        EXPECT_EQ(params.height, c.recordHeight);
        EXPECT_EQ(params.framerate, c.recordFrameRate);
        EXPECT_EQ(params.rotate, 90);
        EXPECT_EQ(params.channels, 1);
        EXPECT_EQ(params.jpegformat, 1);
        EXPECT_EQ(params.fixed, 1);
        EXPECT_EQ(params.audiocodec, 1);
        EXPECT_EQ(params.quality, 42);
        EXPECT_EQ(params.samplerate, 44100);
        EXPECT_EQ(params.bitrate, 48000);
        EXPECT_STREQ(params.temp_path, "/new/tmp/");
        EXPECT_EQ(params.largestFrame, 99);
        EXPECT_EQ(settings.rotatePreview, 0);
        EXPECT_EQ(settings.verticalCut, 1);
        EXPECT_EQ(settings.widescreenCut, 1);
        EXPECT_EQ(settings.widescreenTop, 21);
        EXPECT_EQ(settings.widescreenBottom, 22);
        EXPECT_EQ(settings.eqLevel, 12);
    }
}

// With both boxes unchecked, the record gets two channels and jpegformat 0.
TEST(OptionValuesTest, StereoAndTheLibraryJpegPathWhenUnchecked) {
    fz::ConvertParams params{};
    MainSettings settings;
    OptionValues values;
    values.mono = false;
    values.yuv422 = false;
    ApplyToMainWindow(values, params, settings);
    EXPECT_EQ(params.channels, 2);
    EXPECT_EQ(params.jpegformat, 0);
}

TEST(OptionValuesTest, ALongTempFolderIsCutToTheRecordsFieldAndTerminated) {
    fz::ConvertParams params{};
    // The field is filled with 'x' and has no terminator, so the test shows that ApplyToMainWindow
    // writes the terminator itself.
    std::memset(params.temp_path, 'x', sizeof params.temp_path);
    MainSettings settings;
    OptionValues values;
    // 401 characters are cut to kTempPathSize-1, leaving room for the terminating zero.
    values.tempFolder = "/" + std::string(400, 'a');
    ApplyToMainWindow(values, params, settings);
    EXPECT_EQ(params.temp_path[fz::kTempPathSize - 1], '\0');
    EXPECT_EQ(std::strlen(params.temp_path), fz::kTempPathSize - 1);
    EXPECT_EQ(TempPathText(params), values.tempFolder.substr(0, fz::kTempPathSize - 1));
}

// With no zero anywhere in the field, TempPathText returns exactly kTempPathSize characters and
// stops at the field's end.
TEST(OptionValuesTest, TempPathTextNeverReadsPastTheField) {
    fz::ConvertParams params{};
    std::memset(params.temp_path, 'y', sizeof params.temp_path);
    EXPECT_EQ(TempPathText(params), std::string(fz::kTempPathSize, 'y'));
}

TEST(OptionValuesTest, TempFolderRule) {
    // The host folder behind drive C. It must be non-empty so the fallback cases compare against a
    // real path.
    const std::string driveC = fz::fs::HostPath("C:\\");
    ASSERT_FALSE(driveC.empty());
    // Trailing blanks and tabs are trimmed. A path with a blank in it keeps only up to its first
    // separator ("D:/My Temp/" gives "D:/"). A path without blanks is unchanged. An empty,
    // all-blank or separator-less value gives drive C.
    const struct {
        const char* folder;
        std::string expected;
    } cases[] = {
        {"D:/My Temp/", "D:/"},
        {"/home/ann/My Movies/tmp", "/"},
        {"/data/tmp  \t", "/data/tmp"},
        {"/data/tmp/", "/data/tmp/"},
        {"", driveC},
        {"   ", driveC},
        {"my temp", driveC}, // a blank but no folder part: not an empty folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizedTempFolder(c.folder), c.expected) << '"' << c.folder << '"';
}

// Rates below 32000 give the 10-item low list, and 32000 or more the 9-item high list.
// BitRateSelection looks for the first item beginning with the kbit/s text. When none matches, it
// picks item 1.
TEST(OptionValuesTest, BitRateListFollowsTheSampleRate) {
    const std::vector<std::string> low = {"24", "32",  "48",  "64",  "80",
                                          "96", "112", "128", "144", "160"};
    const std::vector<std::string> high = {"32",  "48",  "64",  "80", "96",
                                           "112", "128", "160", "192"};
    EXPECT_EQ(BitRateItems(8000), low);
    EXPECT_EQ(BitRateItems(31999), low);
    EXPECT_EQ(BitRateItems(32000), high);
    EXPECT_EQ(BitRateItems(44100), high);

    // 24 kbit/s is not in the high list: item 1 (48); 160 is in both lists.
    EXPECT_EQ(high[BitRateSelection(high, 24000)], "48");
    EXPECT_EQ(low[BitRateSelection(low, 160000)], "160");
    EXPECT_EQ(low[BitRateSelection(low, 24000)], "24");
    // The first item that begins with the text: 16 kbit/s picks "160".
    EXPECT_EQ(low[BitRateSelection(low, 16000)], "160");

    // FirstItemStartingWith returns the index of the first match, here 2, and nullopt when no
    // sample rate begins with the text.
    const auto rates = SampleRateItems();
    EXPECT_EQ(FirstItemStartingWith(rates, "22050"), 2);
    EXPECT_EQ(FirstItemStartingWith(rates, "11025"), std::nullopt);
}

// Only 0, 90, 180 and 270 map to items 0 to 3. Any other angle, negative ones included, falls back
// to item 0.
TEST(OptionValuesTest, RotationIndex) {
    EXPECT_EQ(RotationIndex(0), 0);
    EXPECT_EQ(RotationIndex(90), 1);
    EXPECT_EQ(RotationIndex(180), 2);
    EXPECT_EQ(RotationIndex(270), 3);
    EXPECT_EQ(RotationIndex(45), 0);
    EXPECT_EQ(RotationIndex(-90), 0);
}

// nullopt means the text is accepted. Unsigned edits allow surrounding blanks, give the range
// message for values out of range (overflow included), and give the not-positive message for empty
// text, letters, a minus sign or trailing characters. Signed edits parse a minus and check its
// range, but a lone "-" is not an integer.
TEST(OptionValuesTest, EditValidation) {
    const std::string range1to30 = "“请填入一个在1和30之间的整数。”";
    const std::string range80to320 = "“请填入一个在80和320之间的整数。”";
    const struct {
        const char* text;
        EditKind kind;
        long min, max;
        std::optional<std::string> message;
    } cases[] = {
        {"30", EditKind::kUnsigned, 1, 30, std::nullopt},
        {" 7 ", EditKind::kUnsigned, 1, 30, std::nullopt},
        {"0", EditKind::kUnsigned, 1, 30, range1to30},
        {"31", EditKind::kUnsigned, 1, 30, range1to30},
        {"99999999999999999999", EditKind::kUnsigned, 1, 30, range1to30},
        {"", EditKind::kUnsigned, 1, 30, kNotPositiveIntegerMessage},
        {"abc", EditKind::kUnsigned, 1, 30, kNotPositiveIntegerMessage},
        {"-3", EditKind::kUnsigned, 1, 30, kNotPositiveIntegerMessage},
        {"5x", EditKind::kUnsigned, 1, 30, kNotPositiveIntegerMessage},
        {"320", EditKind::kSigned, 80, 320, std::nullopt},
        {"-100", EditKind::kSigned, 80, 320, range80to320},
        {"x", EditKind::kSigned, 80, 320, kNotIntegerMessage},
        {"-", EditKind::kSigned, 80, 320, kNotIntegerMessage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidationMessage(c.text, c.kind, c.min, c.max), c.message) << c.text;
    // EditNumber ignores surrounding blanks and keeps a leading minus.
    EXPECT_EQ(EditNumber(" 30 "), 30);
    EXPECT_EQ(EditNumber("-100"), -100);
}

} // namespace
