// The batch pane with a real batch control behind it: the control's server and the servers a
// conversion needs are registered into this test process's own settings store, sources are
// generated with FFmpeg's encoders, and every movie written is judged by the inspector.
#include "framzel/app/batch/CBatchPane.h"
#include "framzel/client/CFramzel.h"
#include "fzctrl/convert/MovieInspector.h"
#include "tests/control/ControlServerRegistration.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace fz::app;
using fz::mediagen::ClipKind;
namespace fs = std::filesystem;

// Searches the pane's whole widget tree for a child with this object name. A missing child is
// recorded as a failed expectation that names the id, and the null pointer is still handed back to
// the caller.
template <typename Widget>
Widget* Control(QWidget* pane, const char* id) {
    auto* widget = pane->findChild<Widget*>(QString::fromLatin1(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Collects the text of column 2 of the list table, one entry per row from the top. The tests
// compare it with words such as "no", "yes", "failed" and "......".
std::vector<std::string> States(QWidget* pane) {
    auto* list = Control<QTableWidget>(pane, "id1044");
    std::vector<std::string> states;
    for (int row = 0; row < list->rowCount(); ++row)
        states.push_back(list->item(row, 2)->text().toStdString());
    return states;
}

// Reads the whole movie into a string and passes its bytes to the inspector as an unsigned-byte
// view. The string stays alive for the whole call.
fz::MovieInspection Inspect(const fs::path& movie) {
    const std::string bytes = fz::test::ReadFile(movie);
    return fz::InspectMovie({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Each test gets its own control, parameters, settings and output folder. The pane is declared
// last and so destroyed first, because its constructor is given references to the control, the
// parameters and the settings.
class BatchPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are assertions, so a failure here ends SetUp and the test body never runs against
        // a control that was not created.
        ASSERT_TRUE(fz::test::RegisterControlServers());
        ASSERT_TRUE(m_batch.Create(0, 10221));
        fz::Bool ok = fz::kFalse;
        // GetConfig fills m_params through its address, passed as a long. Only width, height,
        // frame rate and temporary path are changed afterwards. A 176 x 144 picture at 5 frames
        // per second keeps each conversion small.
        m_batch.GetConfig(static_cast<long>(reinterpret_cast<std::intptr_t>(&m_params)), &ok);
        m_params.width = 176;
        m_params.height = 144;
        m_params.framerate = 5;
        const std::string temp = fz::test::FreshWorkDir("temp").string() + "/";
        // The path ends with a slash. The copy is bounded to one byte less than the buffer.
        std::strncpy(m_params.temp_path, temp.c_str(), sizeof m_params.temp_path - 1);
        m_out = fz::test::FreshWorkDir("out");
        // The scale DialogUnits(8, 16) is the same one LayoutFollowsTheTemplate uses to compute
        // the expected geometry.
        m_pane = std::make_unique<CBatchPane>(nullptr, DialogUnits(8, 16), m_batch, m_params,
                                              m_settings);
        // Every row's target goes to this fresh, empty folder, so each added row starts as "no".
        m_pane->SetOutputFolder(QString::fromStdString(m_out.string()));
        m_pane->show();
    }

    // Simulates a left click on the named button. For Start, the click returns only after the
    // whole batch has ended, which is why the tests check the results straight after it.
    void Click(const char* id) {
        QTest::mouseClick(Control<QPushButton>(m_pane.get(), id), Qt::LeftButton);
    }

    fz::CFramzel m_batch;
    fz::ConvertParams m_params{};
    MainSettings m_settings;
    fs::path m_out;
    std::unique_ptr<CBatchPane> m_pane;
};

TEST_F(BatchPaneTest, ABatchConvertsEveryRowAndMarksTheRefusedOne) {
    const fs::path avi = fz::test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    const fs::path mpg = fz::test::GeneratedClip(ClipKind::Mpeg1System);
    const fs::path bad = fz::test::FreshWorkDir("bad") / "broken.avi";
    // The length argument makes the string keep its embedded zero bytes, which a plain C string
    // would stop at.
    fz::test::WriteFile(bad, std::string("RIFF\x10\0\0\0AVI garbage", 20));
    for (const fs::path& source : {avi, mpg, bad})
        m_pane->AddFile(QString::fromStdString(source.string()));
    ASSERT_EQ(States(m_pane.get()), (std::vector<std::string>{"no", "no", "no"}));

    Click("id1013");
    EXPECT_FALSE(m_pane->IsRunning());
    // The unreadable source is marked "failed" while the other two rows are still converted.
    EXPECT_EQ(States(m_pane.get()), (std::vector<std::string>{"yes", "yes", "failed"}));
    // When the batch is over, the progress bar is back at 0.
    EXPECT_EQ(Control<QProgressBar>(m_pane.get(), "id1047")->value(), 0);
    for (const fs::path& source : {avi, mpg}) {
        SCOPED_TRACE(source.string());
        const fz::MovieInspection movie =
            Inspect(m_out / source.filename().replace_extension(".mp4"));
        EXPECT_TRUE(movie.IsSound()) << (movie.faults.empty() ? "" : movie.faults.front());
        EXPECT_EQ(movie.width, 176u);
        EXPECT_EQ(movie.height, 144u);
        EXPECT_FALSE(movie.frames.empty());
    }
    // The check passes when broken.mp4 does not exist or exists with zero bytes.
    EXPECT_FALSE(fs::exists(m_out / "broken.mp4") && fs::file_size(m_out / "broken.mp4") > 0);

    // Without "Over Write:" the converted and the failed rows are skipped: Start does nothing.
    const fs::path firstMovie = m_out / avi.filename().replace_extension(".mp4");
    // The time of the last write is recorded so the next Start can be shown to write nothing.
    const auto written = fs::last_write_time(firstMovie);
    Click("id1013");
    EXPECT_EQ(fs::last_write_time(firstMovie), written);
    EXPECT_EQ(States(m_pane.get()), (std::vector<std::string>{"yes", "yes", "failed"}));

    // With it, every row is converted again; the check is stored for the next start.
    Control<QCheckBox>(m_pane.get(), "id1048")->click();
    Click("id1013");
    EXPECT_EQ(States(m_pane.get()), (std::vector<std::string>{"yes", "yes", "failed"}));
    EXPECT_NE(fs::last_write_time(firstMovie), written);
    long stored = 0;
    fz::Bool ok = fz::kFalse;
    // The control keeps the check's value under "over_write", and it reads back as 1.
    m_batch.GetRegKeyValue("over_write", &stored, &ok);
    EXPECT_EQ(stored, 1);
}

TEST_F(BatchPaneTest, AQueuedStopClickEndsTheBatchAfterTheCurrentFile) {
    fz::mediagen::ClipOptions options = fz::test::StandardClipOptions(ClipKind::AviMpeg4Mp3);
    // The first clip lasts 30 seconds, so it is still converting when the queued stop click
    // arrives.
    options.durationSeconds = 30;
    const fs::path longClip = fz::test::GeneratedClip("long.avi", options);
    const fs::path second = fz::test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    m_pane->AddFile(QString::fromStdString(longClip.string()));
    m_pane->AddFile(QString::fromStdString(second.string()));

    // Both the progress timer and the click can only run while the engine pumps Qt's events:
    // the click is queued once the timer has shown the first file under way.
    int highestProgress = 0;
    bool stateWhileRunning = false;
    bool stopQueued = false;
    auto* progress = Control<QProgressBar>(m_pane.get(), "id1047");
    // The value 100 is ignored. The first value above 0 queues the stop click, and stopQueued
    // makes sure it is queued only once, however many progress updates follow.
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
        if (value >= 100)
            return;
        highestProgress = std::max(highestProgress, value);
        if (value > 0 && !stopQueued) {
            stopQueued = true;
            // singleShot(0) runs the click on the next pass of the event loop instead of inside
            // the signal handler. The references it captures point at this test's locals, which
            // outlive the Start click.
            QTimer::singleShot(0, [&] {
                // "......" is what the state column shows for the row being converted, so this
                // records whether the first file was under way when Stop was clicked.
                stateWhileRunning = m_pane->IsRunning() && States(m_pane.get()).front() == "......";
                Click("id1014");
            });
        }
    });
    Click("id1013");
    EXPECT_TRUE(stateWhileRunning);
    EXPECT_FALSE(m_pane->IsRunning());
    // The second file never started, so its row is still "no".
    EXPECT_EQ(States(m_pane.get()), (std::vector<std::string>{"yes", "no"}));
    EXPECT_GT(highestProgress, 0);
    // The stopped file was finished from what had been converted.
    const fz::MovieInspection movie = Inspect(m_out / "long.mp4");
    EXPECT_TRUE(movie.IsSound()) << (movie.faults.empty() ? "" : movie.faults.front());
    EXPECT_FALSE(movie.frames.empty());
}

TEST_F(BatchPaneTest, ThePaneMayGoAwayWhileItsBatchRuns) {
    fz::mediagen::ClipOptions options = fz::test::StandardClipOptions(ClipKind::AviMpeg4Mp3);
    options.durationSeconds = 30;
    // As in the stop test, the 30-second clip keeps the batch running long enough for the pane to
    // be destroyed in the middle of it.
    m_pane->AddFile(QString::fromStdString(fz::test::GeneratedClip("long.avi", options).string()));
    m_pane->AddFile(
        QString::fromStdString(fz::test::GeneratedClip(ClipKind::Mpeg1System).string()));
    bool destroyed = false;
    QObject::connect(Control<QProgressBar>(m_pane.get(), "id1047"), &QProgressBar::valueChanged,
                     [&](int value) {
                         if (value > 0 && value < 100 && !destroyed) {
                             destroyed = true;
                             // Destroys the pane from a queued call while the batch started by the
                             // Start click is still running. The control it used stays alive as a
                             // fixture member.
                             QTimer::singleShot(0, [&] { m_pane.reset(); });
                         }
                     });
    Click("id1013");
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(m_pane, nullptr);
    short state = -1;
    // With the pane gone, the control reports state 0. The file that was under way has been
    // written and the second source's target has not.
    m_batch.GetConvertState(&state);
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(fs::exists(m_out / "long.mp4"));
    EXPECT_FALSE(fs::exists(m_out / "mpeg1.mp4"));
}

TEST_F(BatchPaneTest, ListOperationsThroughTheButtons) {
    // Six rows "/v/0.avi" to "/v/5.avi" are listed. None of these files exist, and the buttons do
    // not need them to.
    for (const char* name : {"0.avi", "1.avi", "2.avi", "3.avi", "4.avi", "5.avi"})
        m_pane->AddFile(QString::fromLatin1("/v/") + QString::fromLatin1(name));
    auto* list = Control<QTableWidget>(m_pane.get(), "id1044");
    auto selected = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            rows.push_back(index.row());
        return rows;
    };
    // Rows 2 and 4 are selected. Using the Select flag with Rows adds row 4 to the selection
    // instead of replacing row 2.
    list->selectRow(2);
    list->selectionModel()->select(list->model()->index(4, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // id1029 deletes the selected rows. That leaves 0, 1, 3 and 5, and the row before the first
    // deleted one, index 1, becomes selected.
    Click("id1029");
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->item(2, 0)->text(), "/v/3.avi");
    EXPECT_EQ(selected(), std::vector<int>{1});

    Click("id1031"); // Up: row 1 becomes row 0
    EXPECT_EQ(list->item(0, 0)->text(), "/v/1.avi");
    EXPECT_EQ(selected(), std::vector<int>{0});
    Click("id1031"); // the first row stays
    EXPECT_EQ(list->item(0, 0)->text(), "/v/1.avi");
    list->selectRow(3);
    Click("id1032"); // the last row stays
    EXPECT_EQ(list->item(3, 0)->text(), "/v/5.avi");
    // The target column moved together with the source, so row 3 still shows 5.mp4.
    EXPECT_EQ(list->item(3, 1)->text(), "5.mp4");

    // id1030 empties the list.
    Click("id1030");
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(BatchPaneTest, OverWriteStartsFromTheMainWindowsSettingReadAfterThePaneWasBuilt) {
    MainSettings settings;
    // These are fresh settings with overwrite at its default of off, so the check starts unticked.
    CBatchPane pane(nullptr, DialogUnits(8, 16), m_batch, m_params, settings);
    EXPECT_FALSE(Control<QCheckBox>(&pane, "id1048")->isChecked());
    // The value is changed after the pane was built. Showing the pane is what picks it up.
    settings.overwrite = 1; // the main window reads "over_write" later in its start-up
    pane.show();
    EXPECT_TRUE(Control<QCheckBox>(&pane, "id1048")->isChecked());
    EXPECT_TRUE(pane.State().overwrite);
    Control<QCheckBox>(&pane, "id1048")->click();
    pane.hide();
    pane.show(); // the user's choice stays
    EXPECT_FALSE(Control<QCheckBox>(&pane, "id1048")->isChecked());
    // Ticking the check again stores 1 under "over_write" in the control.
    Control<QCheckBox>(&pane, "id1048")->click();
    long stored = -1;
    fz::Bool ok = fz::kFalse;
    m_batch.GetRegKeyValue("over_write", &stored, &ok);
    EXPECT_EQ(stored, 1);
}

TEST_F(BatchPaneTest, LayoutFollowsTheTemplate) {
    const DialogUnits du(8, 16);
    // du.Rect converts dialog units into pixels. The pane's template rectangle starts at (342, 0),
    // so each child's expected rectangle is moved by the pane's top-left corner to make it
    // relative to the pane.
    const QPoint origin = du.Rect(342, 0, 186, 335).topLeft();
    EXPECT_EQ(m_pane->size(), du.Rect(342, 0, 186, 335).size());
    EXPECT_EQ(Control<QWidget>(m_pane.get(), "id1044")->geometry(),
              du.Rect(345, 45, 180, 248).translated(-origin));
    EXPECT_EQ(Control<QWidget>(m_pane.get(), "id1005")->geometry(),
              du.Rect(512, 317, 15, 14).translated(-origin));
    auto* list = Control<QTableWidget>(m_pane.get(), "id1044");
    // The column widths are fixed pixel values, not dialog units.
    EXPECT_EQ(list->columnWidth(0), 120);
    EXPECT_EQ(list->columnWidth(1), 100);
    EXPECT_EQ(list->columnWidth(2), 50);
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "State");
    // The output folder edit is disabled and only shows the folder that SetOutputFolder set.
    EXPECT_FALSE(Control<QLineEdit>(m_pane.get(), "id1004")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(m_pane.get(), "id1004")->text().toStdString(), m_out.string());
}

} // namespace
