#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fz::test {

// Runs the built framzel-cli with `arguments` (no shell), standard input from /dev/null, and
// collects its exit status and both output streams.
struct CliResult {
    int status = -1; // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};
CliResult RunCli(const std::vector<std::string>& arguments);

// A framzel-cli started without waiting for it, for tests that act on the program while it
// runs (signals, its files, its child processes). Its output streams go to files, which can be
// read while it runs. The test's thread only.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& arguments);
    // A program still running is killed (SIGKILL) and reaped.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // 0 when it could not be started.
    pid_t Pid() const { return m_pid; }
    // Standard error as written so far.
    std::string ErrorSoFar() const;
    // True until it has ended (it is reaped then; Wait gives its result).
    bool Running();
    // Waits for the end; the exit status and both streams.
    CliResult Wait();

private:
    pid_t m_pid = 0;
    bool m_reaped = false;
    int m_status = -1;
    std::string m_outPath;
    std::string m_errPath;
};

// Polls `condition` every millisecond until it holds; false when `limit` passed first. The
// limit only keeps a broken program from hanging the test: choose it far above what the
// slowest machine needs.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::minutes(2));

} // namespace fz::test
