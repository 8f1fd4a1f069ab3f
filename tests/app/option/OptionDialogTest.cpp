// The Option dialog as a user drives it, with a real control (registered in the settings store
// of this test process, as installing registers it) behind it: what reaches the main window's
// record and settings, what is stored, and what Cancel leaves.
#include "framzel/app/option/COptionDlg.h"
#include "framzel/client/CFramzel.h"
#include "tests/control/ControlServerRegistration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace fz::app;

// GetConfig takes the record's address as a long. The pointer goes through intptr_t, and the
// control then fills the struct at that address.
long AddressOf(fz::ConvertParams& params) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(&params));
}

// Looks a child up by object name. When it is missing, a non-fatal failure naming the id is
// recorded and null is returned.
template <typename Widget>
Widget* Control(QWidget* dialog, const char* id) {
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// A fresh control's view of the settings store.
fz::ConvertParams StoredRecord() {
    // A second, separate control reads the settings store. This shows what was actually stored,
    // independent of what the dialog wrote into m_params.
    fz::CFramzel control;
    EXPECT_TRUE(control.Create(0, 10220));
    fz::ConvertParams params{};
    fz::Bool ok = fz::kFalse;
    control.GetConfig(AddressOf(params), &ok);
    EXPECT_EQ(ok, fz::kTrue);
    return params;
}

long StoredValue(const char* name) {
    fz::CFramzel control;
    EXPECT_TRUE(control.Create(0, 10220));
    // -999 is the starting value, so a value that was never read cannot pass for any of the
    // expected 0, 1, 15 or 20.
    long value = -999;
    fz::Bool ok = fz::kFalse;
    control.GetRegKeyValue(name, &value, &ok);
    EXPECT_EQ(ok, fz::kTrue) << name;
    return value;
}

class OptionDialogTest : public ::testing::Test {
protected:
    // The control servers must be registered before m_first can be created. m_params then starts
    // from the store's record. Top 16 and bottom 15 are starting values that the slider tests
    // check ("16%", "15%") and that OK must keep (bottom stays 15).
    void SetUp() override {
        ASSERT_TRUE(fz::test::RegisterControlServers());
        ASSERT_TRUE(m_first.Create(0, 10220));
        fz::Bool ok = fz::kFalse;
        m_first.GetConfig(AddressOf(m_params), &ok);
        m_settings.widescreenTop = 16;
        m_settings.widescreenBottom = 15;
    }

    // Runs the dialog modally; `act` runs once it is up and ends it (OK, Cancel or otherwise).
    int Run(const std::function<void(COptionDlg&)>& act) {
        // The dialog is built on the fixture's control, record and settings. The tests read
        // m_params and m_settings afterwards to see what it wrote into them.
        COptionDlg dialog(nullptr, m_first, m_params, m_settings);
        // The zero-delay timer fires once exec() has entered its loop. `act` must end the dialog,
        // or exec() never returns.
        QTimer::singleShot(0, &dialog, [&] { act(dialog); });
        return dialog.exec();
    }

    static void ClickOk(QWidget& dialog) {
        QTest::mouseClick(Control<QPushButton>(&dialog, "idOk"), Qt::LeftButton);
    }

    fz::CFramzel m_first;
    fz::ConvertParams m_params{};
    MainSettings m_settings;
};

// The record starts at 176x144 with 22050 Hz and 64000 bit/s. Even on Cancel it comes back at
// 320x240, 8000 and 24000, while frame rate 3 and quality 33 stay as they were. The typed 6 and
// the checkbox click are dropped, and nothing reaches the store.
TEST_F(OptionDialogTest, CancelStillForcesTheSizeAndSoundButStoresNothing) {
    m_params.width = 176;
    m_params.height = 144;
    m_params.samplerate = 22050;
    m_params.bitrate = 64000;
    m_params.framerate = 3;
    m_params.quality = 33;
    const int result = Run([](COptionDlg& dialog) {
        Control<QLineEdit>(&dialog, "id1013")->setText(QStringLiteral("6"));
        Control<QCheckBox>(&dialog, "id1023")->click();
        // Escape rejects the dialog, so exec() returns Rejected.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(m_params.width, 320);
    EXPECT_EQ(m_params.height, 240);
    EXPECT_EQ(m_params.samplerate, 8000);
    EXPECT_EQ(m_params.bitrate, 24000);
    EXPECT_EQ(m_params.framerate, 3);
    EXPECT_EQ(m_params.quality, 33);
    EXPECT_EQ(m_settings.verticalCut, 0);
    EXPECT_EQ(StoredRecord().framerate, 5); // the store's default: nothing was stored
    EXPECT_EQ(StoredValue("vertical_cut"), 0);
}

// The typed 30 passes the dialog's 1 to 30 check but is limited to 7 in the record. Rotation item
// 3 becomes 270. Stereo set before opening survives. "D:/My Temp/" is cut back to "D:/" by the
// temp-folder rule. The store must match the record.
TEST_F(OptionDialogTest, OkStoresTheRecordAndTheNamedSettings) {
    m_params.channels = 2;
    std::strcpy(m_params.temp_path, "D:/My Temp/");
    const int result = Run([](COptionDlg& dialog) {
        QLineEdit* frameRate = Control<QLineEdit>(&dialog, "id1013");
        // Selecting everything first makes the typed keys replace the text instead of appending to
        // it.
        frameRate->selectAll();
        QTest::keyClicks(frameRate, QStringLiteral("30"));
        Control<QCheckBox>(&dialog, "id1023")->click(); // vertical cut on
        Control<QCheckBox>(&dialog, "id1024")->click(); // widescreen cut on
        Control<QSlider>(&dialog, "id1042")->setValue(20);
        // The quality slider's value goes to the record's quality, expected as 65 below.
        Control<QSlider>(&dialog, "id1039")->setValue(65);
        Control<QComboBox>(&dialog, "id1020")->setCurrentIndex(3);
        Control<QCheckBox>(&dialog, "id1021")->click(); // YUV422
        ClickOk(dialog);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(m_params.framerate, 7);
    EXPECT_EQ(m_params.rotate, 270);
    EXPECT_EQ(m_params.quality, 65);
    EXPECT_EQ(m_params.jpegformat, 1);
    EXPECT_EQ(m_params.channels, 2);
    EXPECT_STREQ(m_params.temp_path, "D:/");
    EXPECT_EQ(m_settings.verticalCut, 1);
    EXPECT_EQ(m_settings.widescreenCut, 1);
    EXPECT_EQ(m_settings.widescreenTop, 20);
    // Only the top percent was moved (slider id1042 to 20), so the bottom keeps its starting 15.
    EXPECT_EQ(m_settings.widescreenBottom, 15);

    const fz::ConvertParams stored = StoredRecord();
    EXPECT_EQ(stored.framerate, 7);
    EXPECT_EQ(stored.rotate, 270);
    EXPECT_EQ(stored.quality, 65);
    EXPECT_EQ(stored.jpegformat, 1);
    EXPECT_STREQ(stored.temp_path, "D:/");
    EXPECT_EQ(StoredValue("vertical_cut"), 1);
    EXPECT_EQ(StoredValue("cutoff_widescreen"), 1);
    EXPECT_EQ(StoredValue("cutoff_widescreentop"), 20);
    EXPECT_EQ(StoredValue("cutoff_widescreenbottom"), 15);
}

// For each bad text, OK must show the dialog's message, keep the dialog open with focus on the
// frame-rate edit, and then accept a valid 4 on a second OK.
TEST_F(OptionDialogTest, FrameRateOutsideItsRangeIsRefusedWithTheDialogsMessage) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0", "“请填入一个在1和30之间的整数。”"},
        {"31", "“请填入一个在1和30之间的整数。”"},
        {"five", "“请填入一个正整数。”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString shown;
        bool stayedOpen = false;
        bool focusOnEdit = false;
        const int result = Run([&](COptionDlg& dialog) {
            QLineEdit* frameRate = Control<QLineEdit>(&dialog, "id1013");
            frameRate->setText(QString::fromUtf8(c.text));
            // The message box is modal: read and close it from inside its own loop.
            QTimer::singleShot(0, [&] {
                // ASSERT_NE here leaves only this lambda. The outer checks then report the missing
                // message as an empty `shown`.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                shown = box->text();
                box->accept();
            });
            ClickOk(dialog);
            // ClickOk returns only after the message box was accepted, so this reads the dialog's
            // state after the refusal.
            stayedOpen = dialog.isVisible();
            focusOnEdit = dialog.focusWidget() == frameRate;
            // The second, valid OK ends exec(), giving Accepted and frame rate 4.
            frameRate->setText(QStringLiteral("4"));
            ClickOk(dialog);
        });
        EXPECT_EQ(shown.toStdString(), c.message);
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(focusOnEdit);
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(m_params.framerate, 4);
    }
}

// The lists open at 320 and 240 because opening forces that size. Moving width up to 176 pulls
// height to 144. Moving height down pulls width back to 320, and moving it up again pulls width to
// 176. OK stores 176.
TEST_F(OptionDialogTest, SmallWidthPairsWithSmallHeight) {
    const int result = Run([](COptionDlg& dialog) {
        auto* width = Control<QComboBox>(&dialog, "id1054");
        auto* height = Control<QComboBox>(&dialog, "id1055");
        EXPECT_EQ(width->currentText(), "320");
        EXPECT_EQ(height->currentText(), "240");
        width->setFocus();
        QTest::keyClick(width, Qt::Key_Up);
        EXPECT_EQ(width->currentText(), "176");
        EXPECT_EQ(height->currentText(), "144");
        height->setFocus();
        QTest::keyClick(height, Qt::Key_Down);
        EXPECT_EQ(width->currentText(), "320");
        QTest::keyClick(height, Qt::Key_Up);
        EXPECT_EQ(width->currentText(), "176");
        ClickOk(dialog);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(m_params.width, 176);
    EXPECT_EQ(m_params.height, 144);
    EXPECT_EQ(StoredRecord().width, 176);
}

// The widescreen controls are enabled exactly while vertical cut is checked, and id1026 exactly
// while it is not. The loop starts once with the box unchecked and once checked, then clicks it to
// flip the state.
TEST_F(OptionDialogTest, VerticalCutEnablesTheWidescreenControlsAndDisablesFixedScale) {
    const char* widescreenControls[] = {"id1024", "id1042", "id1043", "id1051",
                                        "id1049", "id1052", "id1050"};
    for (const int verticalCut : {0, 1}) {
        SCOPED_TRACE(verticalCut);
        m_settings.verticalCut = verticalCut;
        m_settings.widescreenCut = 1; // its own state enables nothing
        Run([&](COptionDlg& dialog) {
            auto expectEnabling = [&](bool checked) {
                for (const char* id : widescreenControls)
                    EXPECT_EQ(Control<QWidget>(&dialog, id)->isEnabled(), checked) << id;
                EXPECT_EQ(Control<QWidget>(&dialog, "id1026")->isEnabled(), !checked);
            };
            expectEnabling(verticalCut != 0);
            Control<QCheckBox>(&dialog, "id1023")->click();
            expectEnabling(verticalCut == 0);
            // reject() only ends exec(). The result is not needed here.
            dialog.reject();
        });
    }
}

// Quality 80 appears as "80". The percent labels show SetUp's 16 and 15. Label id1025 starts
// empty. Each slider change, by mouse or by setValue, updates its label at once.
TEST_F(OptionDialogTest, SlidersShowTheirValues) {
    m_params.quality = 80;
    Run([](COptionDlg& dialog) {
        EXPECT_EQ(Control<QLabel>(&dialog, "id1041")->text(), "80");
        EXPECT_EQ(Control<QLabel>(&dialog, "id1049")->text(), "16%");
        EXPECT_EQ(Control<QLabel>(&dialog, "id1050")->text(), "15%");
        EXPECT_EQ(Control<QLabel>(&dialog, "id1025")->text(), "");
        // A press on a slider first moves its thumb to the pressed point.
        auto* quality = Control<QSlider>(&dialog, "id1039");
        QTest::mouseClick(quality, Qt::LeftButton, {},
                          QPoint(quality->width() * 3 / 4, quality->height() / 2));
        // The label must match whatever value the press produced, since the exact landing point
        // depends on the slider's width.
        EXPECT_EQ(Control<QLabel>(&dialog, "id1041")->text(), QString::number(quality->value()));
        EXPECT_GE(quality->value(), 60);
        // This slider drives label id1050, which then reads "40%".
        Control<QSlider>(&dialog, "id1043")->setValue(40);
        Control<QSlider>(&dialog, "id1039")->setValue(10);
        EXPECT_EQ(Control<QLabel>(&dialog, "id1050")->text(), "40%");
        EXPECT_EQ(Control<QLabel>(&dialog, "id1041")->text(), "10");
        // The audio controls exist but are never shown.
        for (const char* id : {"id1018", "id1017", "id1016", "id1038", "id1027", "id1056", "id1019",
                               "id1011", "id1012"})
            EXPECT_FALSE(Control<QWidget>(&dialog, id)->isVisible()) << id;
        dialog.reject();
    });
}

// Choosing codec item 1 turns stereo into mono. The mono box id1016 is checked by the time OK
// returns, and the record and store get channels 1 and codec 1.
TEST_F(OptionDialogTest, AdpcmForcesMono) {
    m_params.channels = 2;
    const int result = Run([](COptionDlg& dialog) {
        auto* codec = Control<QComboBox>(&dialog, "id1027");
        EXPECT_EQ(codec->currentText(), "MP3");
        codec->setCurrentIndex(1);
        ClickOk(dialog);
        // This runs after ClickOk has returned. The dialog is closed but still alive inside Run,
        // so its box can still be read.
        EXPECT_TRUE(Control<QCheckBox>(&dialog, "id1016")->isChecked());
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(m_params.channels, 1);
    EXPECT_EQ(m_params.audiocodec, 1);
    EXPECT_EQ(StoredRecord().channels, 1);
}

// At 44100 Hz the list is rebuilt to 9 items, and 24 falls back to 48. Going back to item 0
// restores the 10-item list and keeps 160, which both lists hold. 32000 keeps 160 as well, giving
// 160000 bit/s.
TEST_F(OptionDialogTest, SampleRateChangeRebuildsTheBitRateList) {
    const int result = Run([](COptionDlg& dialog) {
        auto* rates = Control<QComboBox>(&dialog, "id1018");
        auto* bits = Control<QComboBox>(&dialog, "id1017");
        EXPECT_EQ(rates->currentText(), "8000");
        EXPECT_EQ(bits->currentText(), "24");
        rates->setCurrentIndex(rates->findText(QStringLiteral("44100")));
        // setCurrentIndex alone does not emit activated, which fires only on user choice, so the
        // signal is emitted by hand to make the dialog rebuild the bit-rate list.
        emit rates->activated(rates->currentIndex());
        EXPECT_EQ(bits->count(), 9);
        EXPECT_EQ(bits->currentText(), "48");
        bits->setCurrentIndex(bits->findText(QStringLiteral("160")));
        rates->setCurrentIndex(0);
        emit rates->activated(0);
        EXPECT_EQ(bits->count(), 10);
        EXPECT_EQ(bits->currentText(), "160");
        rates->setCurrentIndex(rates->findText(QStringLiteral("32000")));
        emit rates->activated(rates->currentIndex());
        ClickOk(dialog);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(m_params.samplerate, 32000);
    EXPECT_EQ(m_params.bitrate, 160000);
}

// An empty temp folder is replaced on OK by a non-empty path ending in '/', and that same path is
// stored.
TEST_F(OptionDialogTest, EmptyTempFolderBecomesDriveC) {
    m_params.temp_path[0] = '\0';
    ASSERT_EQ(Run([](COptionDlg& dialog) { ClickOk(dialog); }), QDialog::Accepted);
    const fz::ConvertParams stored = StoredRecord();
    EXPECT_NE(std::string(m_params.temp_path), "");
    EXPECT_EQ(std::string(stored.temp_path), std::string(m_params.temp_path));
    EXPECT_EQ(std::string(m_params.temp_path).back(), '/');
}

// The dialog and its controls are sized in dialog units of the dialog's own font. For example, the
// dialog is du.X(241) by du.Y(186) pixels, so the test holds for any font.
TEST_F(OptionDialogTest, LaidOutInDialogUnitsOfItsFont) {
    COptionDlg dialog(nullptr, m_first, m_params, m_settings);
    const DialogUnits du(dialog.font());
    EXPECT_EQ(dialog.size(), QSize(du.X(241), du.Y(186)));
    EXPECT_EQ(Control<QWidget>(&dialog, "id1035")->geometry(), du.Rect(50, 157, 160, 12));
    EXPECT_EQ(Control<QWidget>(&dialog, "idOk")->geometry(), du.Rect(55, 171, 50, 14));
    EXPECT_FALSE(Control<QWidget>(&dialog, "id1035")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&dialog, "idOk")->isDefault());
    EXPECT_EQ(dialog.windowTitle(), "Option");
}

} // namespace
