/*
 * A gtest global environment creates the single QApplication before any test, installs the
 * program's platform hooks and resets the message box handler, and removes both after the last
 * test. Two helpers keep Qt events and timers running while a test waits.
 */
#include "tests/app/main/QtTestApplication.h"

#include "framzel/app/CConverterApp.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/main/MainWindowTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

namespace fz::test {
namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps the argc and argv it was given for its whole life.
        static int argc = 1;
        static char name[] = "framzel-tests";
        static char* argv[] = {name, nullptr};
#ifdef FRAMZEL_QPA_PLATFORM
        setenv("QT_QPA_PLATFORM", FRAMZEL_QPA_PLATFORM, 1);
#endif
        ASSERT_TRUE(RegisterControlServers());
        m_app = std::make_unique<QApplication>(argc, argv);
        app::CConverterApp::InstallPlatformHooks(nullptr);
        ui::SetMessageBoxHandler({});
    }
    void TearDown() override {
        app::CConverterApp::RemovePlatformHooks();
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

// Registered while the program loads; gtest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is checked before the timeout, so a late success still returns true.
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void ProcessEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace fz::test
