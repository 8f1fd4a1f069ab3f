// The main function of the Qt program's widget tests: the isolated environment of every test
// process (its own settings store and drive C:), then a QApplication on the off-screen platform
// unless a display platform is asked for, then the tests.
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    fz::test::detail::SetUpIsolatedEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("framzel"));
        result = RUN_ALL_TESTS();
    }
    fz::test::detail::TearDownIsolatedEnvironment();
    return result;
}
