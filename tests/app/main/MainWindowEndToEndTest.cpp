// The program's main window on a real X server (run under xvfb-run): a user's conversion with
// a live preview, Record and Stop; a play-back that ends by itself; settings that outlive a
// restart of the window. Everything is driven through the window's controls.
#include "framzel/app/CMainDlg.h"
#include "framzel/app/CPreviewFrame.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/app/main/QtTestApplication.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace fz::app {
namespace {

using test::Control;
using test::SetEdit;
using test::TextOf;

// Pixels of the preview frame as the screen shows them that are neither black nor the frame's
// border.
int LitPixels(CPreviewFrame& frame) {
    // grab() renders the widget as it is drawn. The loops skip a 2-pixel margin on each side,
    // where the frame's border is.
    const QImage image = frame.grab().toImage();
    int lit = 0;
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            // The alpha is masked off and the RGB is compared as one integer. For example,
            // 0x202020 is not lit, while 0x210000 is lit even though its green and blue are 0.
            if ((image.pixel(x, y) & 0xFFFFFF) > 0x202020)
                ++lit;
        }
    }
    return lit;
}

struct CommandResult {
    // A status of -1 means popen failed and no command ran.
    int status = -1;
    std::string output;
};

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    // Reads the command's whole output in 4096-byte chunks until fread returns 0. pclose returns
    // the raw wait status, so 0 means the command exited with code 0.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    result.status = pclose(pipe);
    return result;
}

class MainWindowEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    }

    std::unique_ptr<CMainDlg> OpenWindow() {
        auto dialog = std::make_unique<CMainDlg>();
        dialog->show();
        // The window must be exposed before grabbing and clicking. A time-out is recorded as a
        // failure, but the window is still returned.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts = test::MessageTexts(m_recorder);
        // The platform-version check of start-up is not what these tests look at.
        std::erase_if(texts, [](const std::string& text) {
            // rfind at position 0 is a starts-with test, so only texts that begin with this phrase
            // are dropped.
            return text.rfind(" Make sure to install", 0) == 0;
        });
        return texts;
    }

    ui::MessageBoxRecorder m_recorder{ui::kIdOk};
};

TEST_F(MainWindowEndToEndTest, StartRecordAndStopWriteAMovieThatInspectionPasses) {
    mediagen::ClipOptions options = test::StandardClipOptions(mediagen::ClipKind::AviMpeg4Mp3);
    options.durationSeconds = 8;
    const std::filesystem::path clip = test::GeneratedClip("user.avi", options);
    ASSERT_FALSE(clip.empty());
    const std::filesystem::path dir = test::FreshWorkDir("record");
    // The copy's file name contains a space, and the command below quotes the target path the same
    // way.
    std::filesystem::copy_file(clip, dir / "my clip.avi");

    auto dialog = OpenWindow();
    SetEdit(*dialog, kIdSourceEdit, (dir / "my clip.avi").string());
    SetEdit(*dialog, kIdTargetEdit, "for the player");
    QTest::mouseClick(Control(*dialog, kIdConvertStart), Qt::LeftButton);
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_EQ(dialog->State(), MainState::Previewing);
    const std::string target = (dir / "for the player.mp4").string();
    // The bare target name becomes a full path in the source's folder with .mp4 added.
    EXPECT_EQ(TextOf(*dialog, kIdTargetEdit), target);

    // The preview shows on the screen.
    EXPECT_TRUE(
        test::ProcessEventsUntil([&] { return LitPixels(dialog->PreviewFrame()) > 1000; }, 10000));
    // A further half second of preview runs before recording starts, and then about 2 seconds are
    // recorded.
    test::ProcessEventsFor(500);
    QTest::mouseClick(Control(*dialog, kIdRecord), Qt::LeftButton);
    EXPECT_EQ(dialog->State(), MainState::Recording);
    test::ProcessEventsFor(2000);
    QTest::mouseClick(Control(*dialog, kIdConvertStop), Qt::LeftButton);
    EXPECT_EQ(dialog->State(), MainState::Idle);
    EXPECT_EQ(Messages(), std::vector<std::string>{});

    ASSERT_TRUE(std::filesystem::exists(target));
    // Runs the command-line program's inspect on the target with leak detection turned off for
    // that child, and merges stderr into the captured output so a failure shows its text.
    const CommandResult inspect = RunCommand("ASAN_OPTIONS=detect_leaks=0 '" FRAMZEL_BINARY_DIR
                                             "/bin/framzel-cli' inspect '" +
                                             target + "' 2>&1");
    EXPECT_EQ(inspect.status, 0) << inspect.output;
    EXPECT_NE(inspect.output.find("no faults"), std::string::npos) << inspect.output;
}

TEST_F(MainWindowEndToEndTest, PlayBackShowsTheMovieAndStopsByItselfAtTheEnd) {
    const std::string movie = test::WriteKqffMovie("short.kqf", 96, 64, 2000);
    auto dialog = OpenWindow();
    SetEdit(*dialog, kIdTargetEdit, movie);
    QTest::mouseClick(Control(*dialog, kIdPlay), Qt::LeftButton);
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_EQ(dialog->State(), MainState::Playing);
    EXPECT_EQ(TextOf(*dialog, kIdStateText), "Playing short.kqf ...");

    // Every time text seen while playing is collected, because a 20-second poll may step over any
    // single value.
    std::set<std::string> times;
    int mostLit = 0;
    EXPECT_TRUE(test::ProcessEventsUntil(
        [&] {
            times.insert(TextOf(*dialog, kIdTimeText));
            mostLit = std::max(mostLit, LitPixels(dialog->PreviewFrame()));
            return dialog->State() == MainState::Idle;
        },
        8000));
    EXPECT_EQ(dialog->PlayConvertTimer(), 0);
    // Either of the two texts being seen is accepted, since the poll may miss one of them.
    EXPECT_TRUE(times.count("0:01/0:02") == 1 || times.count("0:00/0:02") == 1);
    // The 96 × 64 pictures were drawn centred in the frame.
    EXPECT_GE(mostLit, 90 * 60);
    EXPECT_LT(mostLit, 96 * 64 + 200);
    EXPECT_TRUE(Control(*dialog, kIdPlay)->isEnabled());
    EXPECT_EQ(TextOf(*dialog, kIdStateText), "");
    EXPECT_EQ(TextOf(*dialog, kIdTimeText), "");
}

TEST_F(MainWindowEndToEndTest, SettingsChangedThroughTheFirstControlOutliveARestart) {
    {
        auto dialog = OpenWindow();
        CFramzel& first = dialog->FirstControl();
        Bool ok = kFalse;
        for (const auto& [name, value] :
             {std::pair{kRotatePreviewValue, 0L}, std::pair{kEqLevelValue, -5L},
              std::pair{kOverwriteValue, 1L}, std::pair{kVerticalCutValue, 1L}}) {
            // Each value is written through the control, and ok reports kTrue for each one.
            first.SetRegKeyValue(name, value, &ok);
            EXPECT_EQ(ok, kTrue) << name;
        }
        ConvertParams params = dialog->Params();
        params.width = 176;
        params.height = 144;
        params.rotate = 90;
        params.channels = 1;
        // The parameters' address is passed as a long, the same way SetUp passes it to GetConfig.
        first.SetConfig(reinterpret_cast<long>(&params), &ok);
        EXPECT_EQ(ok, kTrue);
        // The unique_ptr destroys the dialog at the end of this scope, before the second window
        // reads the settings.
        dialog->close();
    }
    auto dialog = OpenWindow();
    EXPECT_EQ(dialog->Settings().rotatePreview, 0);
    EXPECT_EQ(dialog->Settings().eqLevel, -5);
    EXPECT_EQ(dialog->Settings().overwrite, 1);
    EXPECT_EQ(dialog->Settings().verticalCut, 1);
    EXPECT_EQ(dialog->Params().width, 176);
    EXPECT_EQ(dialog->Params().height, 144);

    // The next conversion uses them: the format text shows the turned size.
    const std::filesystem::path clip = test::GeneratedClip(mediagen::ClipKind::AviMpeg4Mp3);
    SetEdit(*dialog, kIdSourceEdit, clip.string());
    SetEdit(*dialog, kIdTargetEdit, (test::FreshWorkDir("restart") / "m").string());
    QTest::mouseClick(Control(*dialog, kIdConvertStart), Qt::LeftButton);
    // The 90-degree rotation swaps 176 x 144 into 144 x 176, and one channel shows as mono.
    EXPECT_EQ(TextOf(*dialog, kIdFormatText), "144 x 176 ( 8000:mono )");
    QTest::mouseClick(Control(*dialog, kIdConvertStop), Qt::LeftButton);
}

// Runs `act` on the modal dialog that `open` opens, once it shows.
void WithModalDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& act) {
    // The poll is armed before open() because open() blocks in the modal dialog's event loop. The
    // timer fires inside that loop and retries every 20 ms until a modal widget appears. acted
    // stays false if open() returns without one.
    bool acted = false;
    std::function<void()> poll;
    poll = [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
            acted = true;
            act(modal);
        } else {
            QTimer::singleShot(20, poll);
        }
    };
    QTimer::singleShot(20, poll);
    open();
    EXPECT_TRUE(acted);
}

TEST_F(MainWindowEndToEndTest, SettingsChangedInTheOptionDialogOutliveARestart) {
    {
        auto dialog = OpenWindow();
        // In a fresh environment, rotatePreview starts at 1.
        EXPECT_EQ(dialog->Settings().rotatePreview, 1);
        WithModalDialog([&] { QTest::mouseClick(Control(*dialog, kIdOption), Qt::LeftButton); },
                        [](QWidget* option) {
                            auto* rotatePreview = option->findChild<QCheckBox*>("id1022");
                            auto* frameRate = option->findChild<QLineEdit*>("id1013");
                            ASSERT_NE(rotatePreview, nullptr);
                            ASSERT_NE(frameRate, nullptr);
                            rotatePreview->setChecked(false);
                            frameRate->setText("5");
                            // Clicking OK closes the option dialog, and open() returns.
                            QTest::mouseClick(option->findChild<QPushButton*>("idOk"),
                                              Qt::LeftButton);
                        });
        // The new frame rate is applied as soon as the dialog closes, before any restart.
        EXPECT_EQ(dialog->Params().framerate, 5);
        dialog->close();
    }
    auto dialog = OpenWindow();
    EXPECT_EQ(dialog->Settings().rotatePreview, 0);
    EXPECT_EQ(dialog->Params().framerate, 5);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

} // namespace
} // namespace fz::app
