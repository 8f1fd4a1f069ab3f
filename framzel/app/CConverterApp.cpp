/*
 * Sets up the Qt application and connects the platform UI hooks to Qt. Message boxes are shown as
 * QMessageBox, the message pump processes Qt events, and thread wake-ups queue a PumpMessages call
 * on the application object. Run installs the hooks, then shows the main dialog modally; the
 * destructor removes the hooks.
 */
#include "framzel/app/CConverterApp.h"

#include "framzel/app/CMainDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowMessages.h"

#include <QMessageBox>
#include <QPointer>

namespace fz::app {
namespace {

// A QPointer becomes null when its widget is destroyed, so a message box raised afterwards gets no
// parent rather than a dead one.
QPointer<QWidget> g_messageOwner;

// The high nibble of style chooses the icon and the low nibble the buttons. Any unknown button
// style shows OK only and returns kIdOk. Closing a Yes/No box counts as No.
int ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t style) {
    QMessageBox box(g_messageOwner.data());
    box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    switch (style & 0xF0) {
    case ui::kMbIconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case ui::kMbIconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case ui::kMbIconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case ui::kMbIconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (style & 0x0F) {
    case ui::kMbOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok ? ui::kIdOk : ui::kIdCancel;
    case ui::kMbYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? ui::kIdYes : ui::kIdNo;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return ui::kIdOk;
    }
}

} // namespace

CConverterApp::CConverterApp(int& argc, char** argv)
    : QApplication(argc, argv) {
    setApplicationName("framzel");
    setApplicationDisplayName("FRAMZEL");
    setApplicationVersion("1.5.3.1207");
    setDesktopFileName("framzel");
    setWindowIcon(QIcon(QStringLiteral(":/framzel/framzel.svg")));
}

CConverterApp::~CConverterApp() {
    RemovePlatformHooks();
}

void CConverterApp::InstallPlatformHooks(QWidget* owner) {
    g_messageOwner = owner;
    ui::SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    // Queued to qApp, so PumpMessages runs later from the event loop of the application's thread.
    ui::SetThreadWakeHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { ui::PumpMessages(); }, Qt::QueuedConnection);
    });
    ui::SetMessageBoxHandler(
        [](ui::WindowHandle, std::string_view text, std::string_view caption, std::uint32_t style) {
            return ShowMessageBox(text, caption, style);
        });
}

void CConverterApp::RemovePlatformHooks() {
    ui::SetMessageBoxHandler({});
    ui::SetThreadWakeHook({});
    ui::SetMessagePump({});
    g_messageOwner = nullptr;
}

// Returns 0 whatever the dialog's result. The hooks stay installed until the application object is
// destroyed.
int CConverterApp::Run() {
    // Message boxes raised while the window starts up have no owner yet; they are owned by the
    // main window from then on.
    InstallPlatformHooks(nullptr);
    CMainDlg dialog;
    g_messageOwner = &dialog;
    dialog.exec();
    return 0;
}

} // namespace fz::app
