/*
 * Starts the built framzel-cli as a child with posix_spawn, standard input on /dev/null and its
 * standard output and error sent to files in a new directory per run, then reaps it and reads
 * those files back. RunCli is the blocking path: it builds a CliProcess and waits on it at once.
 * Running polls without blocking and Wait blocks; whichever reaps the child first records the
 * status, so later calls only reread the files. The control server is registered once per test
 * process before the first spawn.
 */
#include "tests/cli/CliRunner.h"

#include "tests/support/IsolatedEnvironment.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fz::test {

namespace {

// framzel-cli creates the engine control through the registry: the control's server is
// registered once into this test process's settings store, which the children share.
void RegisterControlServer() {
    // The lambda runs only on the first call in this process; its result is kept but never
    // checked.
    static const bool registered = [] {
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" FRAMZEL_REGSVR_PATH
                                    "' '" FRAMZEL_CONTROL_SERVER_PATH "' >/dev/null";
        return std::system(command.c_str()) == 0;
    }();
    (void)registered;
}

} // namespace

CliResult RunCli(const std::vector<std::string>& arguments) {
    CliProcess process(arguments);
    return process.Wait();
}

CliProcess::CliProcess(const std::vector<std::string>& arguments) {
    RegisterControlServer();
    // The pid and a counter make each directory unique, e.g. the third run in process 4321 uses
    // cli-run-4321-3.
    static int serial = 0;
    const auto dir =
        WorkDir() / ("cli-run-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(dir);
    m_outPath = (dir / "out").string();
    m_errPath = (dir / "err").string();

    // argv points into `words`, so `words` must stay alive until posix_spawn has returned.
    std::vector<std::string> words{FRAMZEL_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0, 1 and 2 are opened in the child before the program starts; O_TRUNC drops
    // anything an earlier run left in the files.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    // On failure m_pid stays 0 and the child counts as reaped, so Wait skips waitpid and gives
    // status -1, and the destructor kills nothing.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        m_pid = child;
    else
        m_reaped = true;
    posix_spawn_file_actions_destroy(&actions);
}

CliProcess::~CliProcess() {
    if (!m_reaped && m_pid > 0) {
        kill(m_pid, SIGKILL);
        Wait();
    }
}

std::string CliProcess::ErrorSoFar() const {
    return ReadFile(m_errPath);
}

bool CliProcess::Running() {
    if (m_reaped)
        return false;
    int status = 0;
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    // 0 means still running, and an interrupted call counts as running too; any other error
    // reports an end without marking the child reaped.
    if (ended != m_pid)
        return ended == 0 || errno == EINTR;
    m_reaped = true;
    // A child ended by a signal, such as the destructor's SIGKILL, gets -1 rather than the signal
    // number.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

CliResult CliProcess::Wait() {
    if (!m_reaped) {
        int status = 0;
        pid_t ended = -1;
        // Only EINTR is retried; any other failure falls through to status -1.
        while ((ended = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        m_status = ended == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    CliResult result;
    result.status = m_status;
    result.out = ReadFile(m_outPath);
    result.err = ReadFile(m_errPath);
    return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so a condition that already holds returns true
    // even with a zero limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace fz::test
