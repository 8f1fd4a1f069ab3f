#include "tests/app/main/QtTestApplication.h"

#include "framzel/app/CConverterApp.h"
#include "platform/ui/MessageBox.h"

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

// Registers the media server, the filter library and the engine control into this test
// process's settings store, as installing does for a user's machine. The control's library
// registers itself only once it serves the control by class identifier; until then the client
// wrapper reaches it in-process and a failure to register it is not one.
void RegisterServers() {
    const std::filesystem::path bin = std::filesystem::path(FRAMZEL_BINARY_DIR) / "bin";
    for (const char* library : {"libfzmedia.so", "libfzdsp.so", "libfzctrl.so"}) {
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + (bin / "fzregsvr").string() +
                                    "' '" + (bin / library).string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (std::string_view(library) != "libfzctrl.so") {
            ASSERT_EQ(status, 0) << "registering " << library;
        }
    }
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "framzel-tests";
        static char* argv[] = {name, nullptr};
#ifdef FRAMZEL_QPA_PLATFORM
        setenv("QT_QPA_PLATFORM", FRAMZEL_QPA_PLATFORM, 1);
#endif
        RegisterServers();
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

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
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
