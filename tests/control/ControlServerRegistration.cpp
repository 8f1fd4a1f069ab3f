/*
 * Registers the control, media and filter servers once per process by running the build's fzregsvr
 * on each; a function-local static caches the result, which is false after the first non-zero
 * exit.
 */
#include "tests/control/ControlServerRegistration.h"

#include <cstdlib>
#include <string>

namespace fz::test {

bool RegisterControlServers() {
    static const bool registered = [] {
        for (const char* server :
             {FZ_CONTROL_SERVER_PATH, FZ_MEDIA_SERVER_PATH, FZ_DSP_SERVER_PATH}) {
            const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" FZ_REGSVR_PATH "' '" +
                                        std::string(server) + "' >/dev/null";
            if (std::system(command.c_str()) != 0)
                return false;
        }
        return true;
    }();
    return registered;
}

} // namespace fz::test
