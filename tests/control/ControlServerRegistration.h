#pragma once

namespace fz::test {

// Registers the built control server (libfzctrl) and the two servers a conversion creates
// classes of (the media server and the filter library) into this test process's settings
// store, once per process, with the build's fzregsvr. Tests that create a CFramzel (which finds
// the control by class identifier) call it first: every test process has a store of its own,
// in which nothing is registered. False when a registration failed.
bool RegisterControlServers();

} // namespace fz::test
