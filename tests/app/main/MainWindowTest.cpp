// The main window without a display (QT_QPA_PLATFORM=offscreen): its controls, the keyboard,
// the refusals of Start and Play, and the enabling of its controls in every state, driven
// through the window's own controls with the real engine behind them.
#include "framzel/app/CAboutDlg.h"
#include "framzel/app/CJumpSlider.h"
#include "framzel/app/CMainDlg.h"
#include "framzel/app/CPreviewFrame.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/app/main/QtTestApplication.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fz::app {
namespace {

using test::Control;
using test::ControlAs;
using test::MessageTexts;
using test::SetEdit;
using test::TextOf;

// The recorder answers every message box with OK and keeps what was shown; the dialog is built
// after it so start-up messages are caught, and their count is stored so tests see only later
// ones.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        m_recorder.emplace(ui::kIdOk);
        m_dialog = std::make_unique<CMainDlg>();
        m_startupMessages = m_recorder->Messages().size();
        m_dialog->show();
    }

    // The messages shown since the window started up.
    std::vector<std::string> Messages() const {
        // Only the boxes shown after the start-up count; a test that swaps the recorder resets
        // that count.
        return MessageTexts(*m_recorder, m_startupMessages);
    }

    CMainDlg& Dialog() { return *m_dialog; }

    // Held in an optional so a test can replace it with one giving another answer; declared before
    // m_dialog, so the dialog is destroyed first.
    std::optional<ui::MessageBoxRecorder> m_recorder;
    std::size_t m_startupMessages = 0;
    std::unique_ptr<CMainDlg> m_dialog;
};

// Each template control is looked up by its id and its geometry compared with the template's
// dialog units converted through the dialog's font.
TEST_F(MainWindowTest, EveryControlOfTheTemplateWithItsTextAndPlace) {
    // Dialog units depend on the font, so the conversion is built from the shown dialog's own
    // font.
    const DialogUnits du(Dialog().font());
    struct Item {
        int id;
        const char* text; // nullptr: a control without text
        int x, y, w, h;
    };
    const Item items[] = {
        {1008, nullptr, 8, 0, 326, 220},    {1018, "", 125, 225, 113, 8},
        {1037, nullptr, 284, 224, 53, 11},  {1000, "", 72, 245, 230, 13},
        {1002, "...", 308, 244, 17, 14},    {1001, "", 72, 262, 230, 13},
        {1003, "...", 308, 261, 17, 14},    {1020, "Play", 11, 288, 33, 14},
        {1021, "Stop", 49, 288, 33, 14},    {1010, "Option", 97, 288, 31, 14},
        {1007, "Start", 136, 288, 31, 14},  {1012, "Pause", 175, 288, 31, 14},
        {1011, "Record", 214, 288, 31, 14}, {1009, "Stop", 253, 288, 31, 14},
        {1024, "Close", 292, 288, 31, 14},  {1026, nullptr, 3, 307, 335, 17},
        {1023, "", 9, 323, 273, 20},        {1027, "", 285, 325, 46, 8},
        {1045, nullptr, 342, 0, 186, 335},
    };
    for (const Item& item : items) {
        QWidget* widget = Control(Dialog(), item.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), du.Rect(item.x, item.y, item.w, item.h)) << item.id;
        if (item.text != nullptr) {
            EXPECT_EQ(TextOf(Dialog(), item.id), item.text) << item.id;
        }
    }
    EXPECT_EQ(Control(Dialog(), 1045)->findChild<QGroupBox*>()->title(), "Fast Convert");
    EXPECT_EQ(Dialog().windowTitle(), "FRAMZEL");
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(Dialog().minimumSize(), Dialog().maximumSize());
    EXPECT_EQ(Dialog().size(), QSize(du.X(528), du.Y(345)));
    // No button is default or auto-default, so Qt never routes Enter to a default button.
    for (QPushButton* button : Dialog().findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();

    // Start-up leaves the window idle, with the volume of the test mixer and its poll timer.
    test::ExpectControlsOf(Dialog(), MainState::Idle, false);
    // 0 means neither the play-back nor the conversion timer runs.
    EXPECT_EQ(Dialog().PlayConvertTimer(), 0);
    auto* volume = ControlAs<CJumpSlider>(Dialog(), 1037);
    EXPECT_TRUE(volume->isEnabled());
    EXPECT_EQ(volume->maximum(), 100);
    EXPECT_TRUE(Dialog().VolumeTimerRunning());
    EXPECT_TRUE(Dialog().FirstControlCreated());
}

// Escape is sent both to the window and to an edit; neither closes it or shows a message.
TEST_F(MainWindowTest, EscapeNeverClosesAndEnterStarts) {
    QTest::keyClick(&Dialog(), Qt::Key_Escape);
    QTest::keyClick(Control(Dialog(), 1000), Qt::Key_Escape);
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_TRUE(Messages().empty());

    // Enter in an edit starts a conversion: with no source that is the first refusal.
    Control(Dialog(), 1000)->setFocus();
    // Return and keypad Enter both start a conversion, so each gives the empty-source refusal
    // once.
    QTest::keyClick(Control(Dialog(), 1000), Qt::Key_Return);
    QTest::keyClick(Control(Dialog(), 1001), Qt::Key_Enter);
    EXPECT_EQ(Messages(), (std::vector<std::string>{" Please input source file !",
                                                    " Please input source file !"}));
    // Enter on a focused button presses that button instead.
    Control(Dialog(), 1020)->setFocus();
    // On the focused Play button, Return plays, and with an empty target that is the target
    // refusal.
    QTest::keyClick(Control(Dialog(), 1020), Qt::Key_Return);
    EXPECT_EQ(Messages().back(), " Please input target file !");
    EXPECT_TRUE(Dialog().isVisible());
}

// Each case sets both edits, presses Play or Start once and expects exactly one new message, with
// the window still idle and no timer.
TEST_F(MainWindowTest, StartAndPlayRefusalsChangeNothing) {
    const std::filesystem::path dir = test::FreshWorkDir("refusals");
    const std::string source = (dir / "clip.avi").string();
    test::WriteFile(source, "not a movie");
    const std::string existing = (dir / "old.mp4").string();
    test::WriteFile(existing, "an earlier movie");

    struct Case {
        const char* name;
        std::string source;
        std::string target;
        bool play;
        std::string message;
    };
    const Case cases[] = {
        {"no source", "  ", "out", false, " Please input source file !"},
        {"no target", source, " \t", false, " Please input target file !"},
        {"missing source", (dir / "none.avi").string(), "out", false, "Invalid source file!"},
        {"folder as source", dir.string(), "out", false, "Invalid source file!"},
        {"no movie to play", "", "", true, " Please input target file !"},
        {"missing movie", "", (dir / "none.kqf").string(), true, " Invalid target file !"},
        {"no movie format", "", existing, true, "Can not Get the File Format !"},
    };
    for (const Case& c : cases) {
        SetEdit(Dialog(), 1000, c.source);
        SetEdit(Dialog(), 1001, c.target);
        const std::size_t before = Messages().size();
        // 1020 is Play, which reads the target field; 1007 is Start, which checks the source
        // first.
        QTest::mouseClick(Control(Dialog(), c.play ? 1020 : 1007), Qt::LeftButton);
        ASSERT_EQ(Messages().size(), before + 1) << c.name;
        EXPECT_EQ(Messages().back(), c.message) << c.name;
        test::ExpectControlsOf(Dialog(), MainState::Idle, false);
        EXPECT_EQ(Dialog().PlayConvertTimer(), 0) << c.name;
    }
}

// The recorder is swapped for one answering Cancel, so the replace question is refused and the
// earlier file must stay as it was.
TEST_F(MainWindowTest, AnExistingTargetIsReplacedOnlyWhenTheUserAgrees) {
    const std::filesystem::path dir = test::FreshWorkDir("replace");
    const std::string source = (dir / "clip.avi").string();
    test::WriteFile(source, "not a movie");
    test::WriteFile(dir / "out.mp4", "an earlier movie");

    m_recorder.reset();
    m_recorder.emplace(ui::kIdCancel);
    // The new recorder starts empty, so no start-up messages need skipping.
    m_startupMessages = 0;
    SetEdit(Dialog(), 1000, source);
    SetEdit(Dialog(), 1001, "out");
    QTest::mouseClick(Control(Dialog(), 1007), Qt::LeftButton);
    // The target was completed in the source's folder; Cancel ends the action there.
    EXPECT_EQ(Messages(), std::vector<std::string>{"Replace :" + (dir / "out.mp4").string() + "?"});
    // The earlier movie's bytes are untouched.
    EXPECT_EQ(test::ReadFile(dir / "out.mp4"), "an earlier movie");
    test::ExpectControlsOf(Dialog(), MainState::Idle, false);
    EXPECT_EQ(Dialog().PlayConvertTimer(), 0);
}

// 4096 bytes of 'x' pass the file check but are no movie, so the engine refuses the conversion.
TEST_F(MainWindowTest, ARefusedConvertStartLeavesIdleWithNoTimer) {
    const std::filesystem::path dir = test::FreshWorkDir("refused");
    const std::string source = (dir / "clip.avi").string();
    test::WriteFile(source, std::string(4096, 'x')); // readable, but no movie
    SetEdit(Dialog(), 1000, source);
    SetEdit(Dialog(), 1001, "out");
    QTest::mouseClick(Control(Dialog(), 1007), Qt::LeftButton);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can not convert this movie!"});
    // The target was already completed into the field before the refusal and stays there.
    EXPECT_EQ(TextOf(Dialog(), 1001), (dir / "out.mp4").string());
    EXPECT_EQ(TextOf(Dialog(), 1018), "");
    EXPECT_EQ(Dialog().PlayConvertTimer(), 0);
    test::ExpectControlsOf(Dialog(), MainState::Idle, false);
    // The refusal creates no output file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
}

// The chooser is replaced; the lambda checks that only the source browse, whose filter starts with
// "Media Files", asks for an existing file, and it captures chosen by reference so each later
// click sees the new value.
TEST_F(MainWindowTest, BrowsingForTheSourceProposesTheTarget) {
    QString chosen = "/films/holiday.mpg";
    Dialog().SetFileChooser([&](QWidget*, const QString&, const QString& filter, bool mustExist) {
        EXPECT_EQ(mustExist, filter.startsWith("Media Files"));
        return chosen;
    });
    SetEdit(Dialog(), 1001, "old target ");
    QTest::mouseClick(Control(Dialog(), 1002), Qt::LeftButton);
    EXPECT_EQ(TextOf(Dialog(), 1000), "/films/holiday.mpg");
    // "holiday.mpg" gives "holiday.mp4", replacing the typed target.
    EXPECT_EQ(TextOf(Dialog(), 1001), "/films/holiday.mp4");

    chosen = "/films/noextension";
    QTest::mouseClick(Control(Dialog(), 1002), Qt::LeftButton);
    // A chosen name without an extension leaves the previous target.
    EXPECT_EQ(TextOf(Dialog(), 1001), "/films/holiday.mp4");

    chosen = ""; // Cancel
    QTest::mouseClick(Control(Dialog(), 1002), Qt::LeftButton);
    // An empty choice counts as Cancel and keeps the source.
    EXPECT_EQ(TextOf(Dialog(), 1000), "/films/noextension");

    chosen = "/films/new.mp4";
    QTest::mouseClick(Control(Dialog(), 1003), Qt::LeftButton);
    // The target browse writes the choice as it is.
    EXPECT_EQ(TextOf(Dialog(), 1001), "/films/new.mp4");
}

// A 20-second generated clip runs through Previewing, Paused, Previewing again after a seek,
// Recording and Idle, then a small movie through Playing and Idle, checking the controls at each
// step.
TEST_F(MainWindowTest, EnablingInEveryStateOfAConversionAndAPlayback) {
    mediagen::ClipOptions options = test::StandardClipOptions(mediagen::ClipKind::AviMpeg4Mp3);
    options.durationSeconds = 20;
    const std::filesystem::path clip = test::GeneratedClip("long.avi", options);
    ASSERT_FALSE(clip.empty());
    const std::filesystem::path dir = test::FreshWorkDir("states");
    SetEdit(Dialog(), 1000, clip.string());
    SetEdit(Dialog(), 1001, (dir / "movie").string());

    // Start with a valid source enters Previewing with a seekable clip, the conversion timer and
    // focus on Record.
    QTest::mouseClick(Control(Dialog(), 1007), Qt::LeftButton);
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    test::ExpectControlsOf(Dialog(), MainState::Previewing, true);
    EXPECT_EQ(Dialog().PlayConvertTimer(), kConvertTimerId);
    EXPECT_EQ(Dialog().focusWidget(), Control(Dialog(), 1011));
    EXPECT_EQ(TextOf(Dialog(), 1001), (dir / "movie.mp4").string());
    // The stored settings' defaults: 320 × 240, 8000 Hz, two channels.
    EXPECT_EQ(TextOf(Dialog(), 1018), "320 x 240 ( 8000:stereo )");
    // The preview draws, and the time text follows.
    EXPECT_TRUE(test::ProcessEventsUntil(
        [&] { return Dialog().PreviewFrame().DrawCount() > 3 && !TextOf(Dialog(), 1027).empty(); },
        10000));
    // The part from '/' is the total length, 0:20 for the 20-second clip.
    EXPECT_EQ(TextOf(Dialog(), 1027).substr(TextOf(Dialog(), 1027).find('/')), "/0:20");

    QTest::mouseClick(Control(Dialog(), 1012), Qt::LeftButton);
    test::ExpectControlsOf(Dialog(), MainState::Paused, true);
    // A seek while paused resumes the conversion: "Pause" again, Record back, the timer runs.
    auto* seek = ControlAs<CJumpSlider>(Dialog(), 1026);
    // A click in the middle of the seek slider jumps to about half of the clip.
    QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
    test::ExpectControlsOf(Dialog(), MainState::Previewing, true);
    EXPECT_EQ(Dialog().PlayConvertTimer(), kConvertTimerId);
    // Waits up to 5 s until the engine's current time reaches 9000, which the middle jump should
    // give on this clip.
    EXPECT_TRUE(test::ProcessEventsUntil(
        [&] {
            long current = 0;
            Dialog().FirstControl().ConvertGetCurrentTime(&current);
            return current >= 9000;
        },
        5000));

    // A seek by key also ends with the progress timer running, so the end is still seen.
    seek->setFocus();
    QTest::keyClick(seek, Qt::Key_Right);
    EXPECT_EQ(Dialog().PlayConvertTimer(), kConvertTimerId);
    // Enter while a conversion runs does not start another one over it.
    QTest::keyClick(seek, Qt::Key_Return);
    test::ExpectControlsOf(Dialog(), MainState::Previewing, true);
    EXPECT_TRUE(Messages().empty());

    QTest::mouseClick(Control(Dialog(), 1011), Qt::LeftButton);
    test::ExpectControlsOf(Dialog(), MainState::Recording, true);
    EXPECT_EQ(TextOf(Dialog(), 1023), " Recording ...");
    // Records for 800 ms so the output file receives data before Stop.
    test::ProcessEventsFor(800);

    QTest::mouseClick(Control(Dialog(), 1009), Qt::LeftButton);
    test::ExpectControlsOf(Dialog(), MainState::Idle, false);
    EXPECT_EQ(Dialog().PlayConvertTimer(), 0);
    EXPECT_EQ(TextOf(Dialog(), 1023), "");
    EXPECT_EQ(TextOf(Dialog(), 1027), "");
    // The stopped conversion leaves a non-empty movie.mp4.
    EXPECT_GT(std::filesystem::file_size(dir / "movie.mp4"), 0u);

    // A 3000 ms, 64 × 48 movie: 30 frames and 8000 Hz mono sound.
    const std::string movie = test::WriteKqffMovie("states.kqf", 64, 48, 3000);
    SetEdit(Dialog(), 1001, movie);
    QTest::mouseClick(Control(Dialog(), 1020), Qt::LeftButton);
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    test::ExpectControlsOf(Dialog(), MainState::Playing, false);
    EXPECT_EQ(Dialog().PlayConvertTimer(), kPlayTimerId);
    EXPECT_EQ(TextOf(Dialog(), 1018), "64 x 48 ( 8000:mono )");
    EXPECT_EQ(TextOf(Dialog(), 1023), "Playing states.kqf ...");
    // Start stays enabled while playing: a conversion started now stops the play-back first.
    EXPECT_TRUE(Control(Dialog(), 1007)->isEnabled());
    // The play-back Stop returns to Idle and clears the format text.
    QTest::mouseClick(Control(Dialog(), 1021), Qt::LeftButton);
    test::ExpectControlsOf(Dialog(), MainState::Idle, false);
    EXPECT_EQ(TextOf(Dialog(), 1018), "");
}

TEST_F(MainWindowTest, TheAboutDialogNamesTheProgramAndItsVersion) {
    CAboutDlg about(&Dialog());
    EXPECT_EQ(about.windowTitle(), "About FRAMZEL");
    // The about dialog's parts are found by their object names.
    auto* text = about.findChild<QLabel*>("aboutText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "FRAMZEL 1.5.3.1207");
    EXPECT_FALSE(about.findChild<QLabel*>("aboutIcon")->pixmap().isNull());
}

} // namespace
} // namespace fz::app
