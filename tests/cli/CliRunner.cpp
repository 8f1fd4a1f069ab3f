#include "tests/cli/CliRunner.h"

#include "tests/support/IsolatedEnvironment.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fz::test {

namespace {

// framzel-cli creates the engine control through the registry: the control's server is
// registered once into this test process's settings store, which the children share.
void RegisterControlServer() {
    static const bool registered = [] {
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" FRAMZEL_REGSVR_PATH
                                    "' '" FRAMZEL_CONTROL_SERVER_PATH "' >/dev/null";
        return std::system(command.c_str()) == 0;
    }();
    (void)registered;
}

} // namespace

CliResult RunCli(const std::vector<std::string>& arguments) {
    RegisterControlServer();
    static int serial = 0;
    const auto dir =
        WorkDir() / ("cli-run-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(dir);
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();

    std::vector<std::string> words{FRAMZEL_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    CliResult result;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

} // namespace fz::test
