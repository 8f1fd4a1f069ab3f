#pragma once

#include <QApplication>

namespace fz::app {

class CMainDlg;

// The program object: a Qt application that hosts the engine's platform hooks on its GUI
// thread, the window thread of the engine controls.
//   - the message pump: while a fast conversion waits in the engine, Qt's events are processed,
//     so the window, its timers and the Stop buttons stay live;
//   - the wake hook: a message sent to the GUI thread from an engine thread (the player's
//     end-of-movie notice) runs on the GUI thread at its next turn of the event loop;
//   - the message boxes of the engine and of the window show as Qt message boxes owned by the
//     main window.
// Run() builds the main window, runs it modally and returns the exit status once it closes.
class CConverterApp : public QApplication {
    Q_OBJECT

public:
    CConverterApp(int& argc, char** argv);
    ~CConverterApp() override;

    int Run();

    // Installs the hooks with `owner` as the parent of message boxes (may be null); the tests
    // and the screenshot tool that build a CMainDlg themselves use it too.
    static void InstallPlatformHooks(QWidget* owner);
    static void RemovePlatformHooks();
};

} // namespace fz::app
