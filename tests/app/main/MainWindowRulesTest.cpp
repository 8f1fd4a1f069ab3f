/*
 * Table-driven tests of the main window's pure rules: completing and proposing target paths,
 * trimming, placing pictures in the frame, format, time and progress texts, the prerequisite
 * message, the per-state enabling table, the slider's jump position and the readable-file check.
 * Each test feeds fixed inputs and compares the result exactly, streaming the input on failure so
 * the failing case is named. Only the last test touches the disk, in a fresh work folder.
 */
#include "framzel/app/rules/MainWindowRules.h"
#include "framzel/app/CJumpSlider.h"
#include "framzel/app/rules/FileChecks.h"
#include "framzel/app/rules/MainWindowState.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace fz::app {
namespace {

// The cases show the rule: a target without a folder is placed in the source's folder, and ".mp4"
// is added when its file name has no extension or ends in a '.' that is its only one ("out."
// becomes out.mp4, "a.b." stays).
TEST(MainWindowRulesTest, StartCompletesTheTargetInTheSourcesFolderWithTheMovieExtension) {
    struct Case {
        const char* source;
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {"/in/clip.avi", "out", "/in/out.mp4"},
        {"/in/clip.avi", "out.", "/in/out.mp4"},
        {"/in/clip.avi", "a.b.", "/in/a.b."},
        {"/in/clip.avi", "movie.kqf", "/in/movie.kqf"},
        {"/in/clip.avi", "/out/film", "/out/film.mp4"},      // a folder of its own stays
        {"/in/clip.avi", "/out.d/film.", "/out.d/film.mp4"}, // a '.' in a folder is no extension
        {"/in/clip.avi", "sub/film", "sub/film.mp4"},        // a relative folder stays as typed
        {"/clip.avi", "out", "out.mp4"},                     // a source under the root
        // A source without a folder keeps the target relative to the current folder instead
        // of moving it to the root.
        {"clip.avi", "out", "out.mp4"},
    };
    // Streaming source and target names the failing pair, since all cases share one EXPECT.
    for (const Case& c : cases)
        EXPECT_EQ(CompleteTargetPath(c.source, c.target), c.expected)
            << c.source << " + " << c.target;
}

// The text after the file name's last '.' becomes "mp4"; with no usable '.', the second argument
// ("previous") comes back unchanged.
TEST(MainWindowRulesTest, BrowsingForASourceProposesItsMovieName) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"/in/clip.avi", "/in/clip.mp4"},
        {"/in/clip.final.wmv", "/in/clip.final.mp4"},
        {"/in/clip", "previous"},   // a name without any '.' keeps the target
        {"/in.d/clip", "previous"}, // a '.' in a folder does not count
        {"/in/.avi", "/in/.mp4"},   // the '.' is not the path's first character
        {".avi", "previous"},       // it is
        {"clip.avi", "clip.mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TargetForBrowsedSource(c.source, "previous"), c.expected) << c.source;
}

TEST(MainWindowRulesTest, TrimmingAndFileNames) {
    // Leading and trailing spaces, tabs, CR, LF and vertical tabs go; inner spaces stay.
    EXPECT_EQ(Trim(" \t/a b/c \r\n"), "/a b/c");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x \v"), "  x");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(FileNamePart("/a/b/movie.mp4"), "movie.mp4");
    EXPECT_EQ(FileNamePart("movie.mp4"), "movie.mp4");
    // A path ending in '/' has an empty file-name part.
    EXPECT_EQ(FileNamePart("/a/"), "");
}

// Every other ConvertParams field stays value-initialised; the defaults give 8000 Hz mono.
ConvertParams Record(int width, int height, int rotate, int rate = 8000, int channels = 1) {
    ConvertParams params{};
    params.width = width;
    params.height = height;
    params.rotate = rotate;
    params.samplerate = rate;
    params.channels = channels;
    return params;
}

// Worked example for the first check: the centre (285, 220) minus half of 240 × 320 gives the
// top-left (165, 60), and the inclusive bottom-right is 165 + 239 = 404, 60 + 319 = 379.
TEST(MainWindowRulesTest, ConversionPreviewIsCentredAndTurnedWithTheRotatePreviewFlag) {
    const QRect frame(0, 0, 570, 440);
    // 320 × 240 turned by 90 degrees shows 240 × 320 around the frame's centre (285, 220).
    EXPECT_EQ(ConversionPreviewRect(frame, Record(320, 240, 90), true),
              QRect(QPoint(165, 60), QPoint(404, 379)));
    // 270 degrees swaps the sides like 90; 180 does not, and neither does 90 when the flag is
    // false.
    EXPECT_EQ(ConversionPreviewRect(frame, Record(320, 240, 270), true).size(), QSize(240, 320));
    EXPECT_EQ(ConversionPreviewRect(frame, Record(320, 240, 90), false).size(), QSize(320, 240));
    EXPECT_EQ(ConversionPreviewRect(frame, Record(320, 240, 180), true).size(), QSize(320, 240));
    // Odd sizes: halves rounded toward zero on both sides, so the rectangle loses a pixel.
    EXPECT_EQ(ConversionPreviewRect(QRect(0, 0, 11, 11), Record(5, 3, 0), true), QRect(3, 4, 4, 2));
    // Not limited to the frame.
    EXPECT_EQ(ConversionPreviewRect(QRect(0, 0, 100, 80), Record(320, 240, 0), true),
              QRect(-110, -80, 320, 240));
}

TEST(MainWindowRulesTest, PlaybackPictureIsCentredAtItsSizeOrFillsTheFrame) {
    const QRect frame(0, 0, 570, 440);
    // (570 - 176) / 2 = 197 and (440 - 144) / 2 = 148.
    EXPECT_EQ(PlaybackPictureRect(frame, 176, 144), QRect(197, 148, 176, 144));
    EXPECT_EQ(PlaybackPictureRect(frame, 570, 440), frame);
    EXPECT_EQ(PlaybackPictureRect(frame, 640, 480), frame); // larger: the whole frame
    EXPECT_EQ(PlaybackPictureRect(frame, 320, 480), frame); // taller only
    EXPECT_EQ(PlaybackPictureRect(frame, 571, 10), frame);  // wider only
}

TEST(MainWindowRulesTest, FormatAndTimeTexts) {
    // The size is printed after the rotation swap (240 x 320); one channel reads mono.
    EXPECT_EQ(ConversionFormatText(Record(320, 240, 90)), "240 x 320 ( 8000:mono )");
    EXPECT_EQ(ConversionFormatText(Record(320, 240, 270, 22050, 2)), "240 x 320 ( 22050:stereo )");
    EXPECT_EQ(ConversionFormatText(Record(176, 144, 0)), "176 x 144 ( 8000:mono )");
    // A channel count of 0 also reads stereo.
    EXPECT_EQ(FormatText(64, 48, 11025, 0), "64 x 48 ( 11025:stereo )");

    // 3,700,000 ms is 3700 s, printed as 61:40: minutes are not folded into hours.
    EXPECT_EQ(TimeText(75'000, 3'700'000), "1:15/61:40");
    EXPECT_EQ(TimeText(0, 0), "0:00/0:00");
    // Seconds are truncated, so 59,999 ms still shows 0:59.
    EXPECT_EQ(TimeText(59'999, 60'000), "0:59/1:00");
    // A negative position shows 0:00, and 999 ms truncates to 0:00 as well.
    EXPECT_EQ(TimeText(-5, 999), "0:00/0:00");
}

TEST(MainWindowRulesTest, ConversionPercentTruncatesAfterATenth) {
    EXPECT_EQ(ConversionPercent(0, 1000), 0);
    EXPECT_EQ(ConversionPercent(500, 1000), 50);
    // 99.9 plus 0.1 gives 100; for 998 it is 99.8 + 0.1 = 99.9, truncated to 99.
    EXPECT_EQ(ConversionPercent(999, 1000), 100); // 99.9 + 0.1: the end is reached
    EXPECT_EQ(ConversionPercent(998, 1000), 99);
    // No upper clamp: twice the total reports 200.
    EXPECT_EQ(ConversionPercent(2000, 1000), 200);
    EXPECT_EQ(ConversionPercent(5, -1000), 0); // nonsense totals give no progress
}

// The first three arguments are measured against an 8.1 minimum (present, major, minor) and the
// last two against 9 (present, version); each part that fails appends its line, and both failing
// join them with "  \n ".
TEST(MainWindowRulesTest, PrerequisiteMessageNamesWhatIsMissing) {
    const std::string intro = " Make sure to install the following softwares: \n\n ";
    EXPECT_EQ(PrerequisiteMessage(true, 8, 1, true, 9), "");
    EXPECT_EQ(PrerequisiteMessage(true, 9, 0, true, 12), "");
    EXPECT_EQ(PrerequisiteMessage(true, 8, 0, true, 9), intro + "DirectX8.1 (or upper version)");
    EXPECT_EQ(PrerequisiteMessage(false, 0, 0, true, 10), intro + "DirectX8.1 (or upper version)");
    EXPECT_EQ(PrerequisiteMessage(true, 8, 1, true, 8),
              intro + "Windows Media Player 9 ( or upper version)");
    EXPECT_EQ(PrerequisiteMessage(false, 0, 0, false, 0),
              intro + "DirectX8.1 (or upper version)  \n Windows Media Player 9 ( or upper "
                      "version)");
}

// Each row lists the expected E, D or '-' per StateControl column; '-' means Enabled returns no
// value, so the state leaves that control as it was.
TEST(MainWindowRulesTest, EnablingTableOfEveryState) {
    using enum StateControl;
    struct Row {
        MainState state;
        const char* expected; // per control: E, D or '-' (unchanged)
        const char* caption;
        SeekVisibility seek;
    };
    // Columns: Play, Stop (play-back), Option, Start, Pause, Record, Stop (conversion), files.
    const Row rows[] = {
        {MainState::Idle, "EDEEDDDE", "Pause", SeekVisibility::Hidden},
        {MainState::Playing, "DE------", nullptr, SeekVisibility::Disabled},
        {MainState::Previewing, "DDDDEEED", "Pause", SeekVisibility::ShownWhenSeekable},
        {MainState::Paused, "DDDDEDED", "Go", SeekVisibility::Unchanged},
        {MainState::Recording, "DDDDDDED", nullptr, SeekVisibility::Disabled},
    };
    for (const Row& row : rows) {
        const StateRow& actual = RowOf(row.state);
        // Count must equal the eight characters of each expected string, or the read runs past its
        // end.
        for (int i = 0; i < static_cast<int>(Count); ++i) {
            const std::optional<bool> e = actual.Enabled(static_cast<StateControl>(i));
            const char got = !e ? '-' : (*e ? 'E' : 'D');
            EXPECT_EQ(got, row.expected[i]) << StateName(row.state) << " column " << i;
        }
        // A null caption in the table means the state leaves the Pause button's text alone.
        if (row.caption == nullptr) {
            EXPECT_EQ(actual.pauseCaption, nullptr) << StateName(row.state);
        } else {
            EXPECT_STREQ(actual.pauseCaption, row.caption) << StateName(row.state);
        }
        EXPECT_EQ(actual.seek, row.seek) << StateName(row.state);
    }
}

TEST(MainWindowRulesTest, SliderJumpsToThePressedPoint) {
    EXPECT_EQ(CJumpSlider::JumpPosition(0, 200, 0, 100), 0);
    EXPECT_EQ(CJumpSlider::JumpPosition(100, 200, 0, 100), 50);
    EXPECT_EQ(CJumpSlider::JumpPosition(199, 200, 0, 100), 99);  // truncated
    // Points outside the width are clamped to the range's ends.
    EXPECT_EQ(CJumpSlider::JumpPosition(250, 200, 0, 100), 100); // kept in range
    EXPECT_EQ(CJumpSlider::JumpPosition(-3, 200, 0, 100), 0);
    // A zero width gives the minimum rather than dividing by zero.
    EXPECT_EQ(CJumpSlider::JumpPosition(10, 0, 0, 100), 0); // no width yet
}

// Missing paths, folders, the empty path and a named pipe are all refused; only the written
// regular file counts.
TEST(MainWindowRulesTest, OnlyRegularReadableFilesCount) {
    const std::filesystem::path dir = test::FreshWorkDir("files");
    const std::string file = (dir / "clip.avi").string();
    test::WriteFile(file, "data");
    EXPECT_TRUE(IsReadableFile(file));
    EXPECT_FALSE(IsReadableFile((dir / "missing.avi").string()));
    EXPECT_FALSE(IsReadableFile(dir.string()));
    EXPECT_FALSE(IsReadableFile(""));
    const std::string pipe = (dir / "pipe.avi").string();
    // ASSERT stops the test if the pipe cannot be made, since the next check would otherwise test
    // a missing file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(IsReadableFile(pipe)); // and does not wait for a writer
}

} // namespace
} // namespace fz::app
