// framzel_app_screenshots OUTPUT_FOLDER: pictures of the program's windows as a user sees them,
// for review: the main window idle, converting with its preview, playing a movie, the Option
// dialog and the About dialog. Runs on an X server (tools/screenshots.sh starts one with
// xvfb-run) in a private settings store and drive C:, with silent sound.
#include "framzel/app/CAboutDlg.h"
#include "framzel/app/CConverterApp.h"
#include "framzel/app/CMainDlg.h"
#include "framzel/app/CPreviewFrame.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/app/main/QtTestApplication.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

using namespace fz;
using namespace fz::app;

// Renders the widget off screen with grab() and writes it as a PNG. It prints "wrote" or "could
// not write" with the path to standard output and returns false when the file could not be
// written, so Run can turn any failed picture into exit status 1.
bool Save(QWidget& widget, const std::filesystem::path& file) {
    const bool saved = widget.grab().save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.c_str());
    return saved;
}

// Finds the control by its object name, which is "id" followed by the number (for example id 5
// gives "id5"), and presses it with a real left mouse click so the dialog's own click handling
// runs.
void Click(CMainDlg& dialog, int id) {
    QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("id%1").arg(id)), Qt::LeftButton);
}

// Sets the edit's text directly rather than typing it, so the edit holds exactly the given path or
// name before the next click reads it.
void SetText(CMainDlg& dialog, int id, const std::string& text) {
    dialog.findChild<QLineEdit*>(QStringLiteral("id%1").arg(id))
        ->setText(QString::fromStdString(text));
}

// Runs `act` on the modal dialog that `open` opens.
void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act) {
    // open() does not return until the modal dialog closes, so `act` has to run from inside the
    // dialog's own event loop. This timer callback checks every 20 ms for an active modal widget
    // and reschedules itself until one appears. It then lets the dialog paint for 300 ms before
    // handing it to `act`.
    std::function<void()> poll = [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            test::ProcessEventsFor(300);
            act(modal);
        } else {
            QTimer::singleShot(20, poll);
        }
    };
    // Scheduled before open() because open() blocks. Once the modal loop is running, only the
    // timer can reach the dialog.
    QTimer::singleShot(20, poll);
    open();
}

int Run(const std::filesystem::path& out) {
    CMainDlg dialog;
    dialog.show();
    // A window that never reports as exposed is only reported on standard error. The remaining
    // pictures are still taken.
    if (!QTest::qWaitForWindowExposed(&dialog))
        std::fprintf(stderr, "the main window did not show\n");
    test::ProcessEventsFor(300);
    // `ok` gathers every result. Later steps write Save(...) && ok, so Save is evaluated first and
    // each picture is still attempted after an earlier one failed.
    bool ok = Save(dialog, out / "main-idle.png");

    mediagen::ClipOptions options = test::StandardClipOptions(mediagen::ClipKind::AviMpeg4Mp3);
    options.durationSeconds = 12;
    const std::filesystem::path clip = test::GeneratedClip("holiday.avi", options);
    SetText(dialog, kIdSourceEdit, clip.string());
    SetText(dialog, kIdTargetEdit, "holiday");
    Click(dialog, kIdConvertStart);
    // Waits 2.5 s after starting so the conversion and its preview have time to draw before the
    // picture is taken.
    test::ProcessEventsFor(2500);
    ok = Save(dialog, out / "main-converting.png") && ok;
    Click(dialog, kIdRecord);
    test::ProcessEventsFor(1500);
    ok = Save(dialog, out / "main-recording.png") && ok;
    // The conversion is stopped before playback starts, so the playing picture shows only the
    // movie.
    Click(dialog, kIdConvertStop);

    const std::string movie = test::WriteKqffMovie("holiday.kqf", 320, 240, 4000);
    // The movie's path goes into the target edit before Play is clicked.
    SetText(dialog, kIdTargetEdit, movie);
    Click(dialog, kIdPlay);
    test::ProcessEventsFor(1500);
    ok = Save(dialog, out / "main-playing.png") && ok;
    Click(dialog, kIdPlayStop);

    // The Option dialog is modal. It is captured and then closed with its own Cancel button, which
    // ends its loop and lets the Click inside open() return.
    WithModal([&] { Click(dialog, kIdOption); },
              [&](QWidget* option) {
                  ok = Save(*option, out / "option.png") && ok;
                  QTest::mouseClick(option->findChild<QPushButton*>("idCancel"), Qt::LeftButton);
              });
    // The About dialog is shown with show() rather than run modally, so Run keeps control and can
    // wait for it and capture it directly.
    CAboutDlg about(&dialog);
    about.show();
    if (!QTest::qWaitForWindowExposed(&about))
        std::fprintf(stderr, "the About dialog did not show\n");
    test::ProcessEventsFor(200);
    ok = Save(about, out / "about.png") && ok;
    // Exit status 0 only when every Save in the sequence succeeded.
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Exit status 2 marks a usage error, as distinct from status 1 for a failed run.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    // The output folder and any missing parents are created before anything else runs.
    std::filesystem::create_directories(out);
    fz::test::detail::SetUpIsolatedEnvironment();
    if (!fz::test::RegisterControlServers())
        return 1;
    int status = 1;
    {
        CConverterApp app(argc, argv);
        CConverterApp::InstallPlatformHooks(nullptr);
        fz::ui::SetMessageBoxHandler({}); // messages go to standard error
        status = Run(out);
    }
    fz::test::detail::TearDownIsolatedEnvironment();
    return status;
}
