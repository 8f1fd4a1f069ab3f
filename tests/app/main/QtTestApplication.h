#pragma once

#include <functional>

// The Qt application of a window test program: created before the first test and destroyed
// after the last (a gtest environment), with the program's event hooks installed (the message
// pump and the wake hook). Message boxes are not shown: the platform's default handler
// answers them, and each test records them with ui::MessageBoxRecorder.
namespace fz::test {

// Processes Qt's events until `done` holds or `timeoutMs` passes; true when it held.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Processes Qt's events for `ms` milliseconds.
void ProcessEventsFor(int ms);

} // namespace fz::test
