#pragma once

#include <cstdio>
#include <string>

namespace fz::dsp {

// The video filter's debug log: the text file "c:\fzdsp_%d.log" in drive C:, the number
// identifying the filter instance. Each line is appended and flushed at once, so the file holds
// every line as soon as Append returns; a line that cannot be written is dropped silently.
// The file stays open between lines as long as its path still names the same file (a log
// removed, replaced or moved, or drive C: mapped elsewhere, is opened again), which spares an
// open and a close for each line. Called on the streaming thread under the filter's lock;
// nothing here is shared between instances.
class FilterDebugLog {
public:
    explicit FilterDebugLog(const void* instance);
    ~FilterDebugLog();
    FilterDebugLog(const FilterDebugLog&) = delete;
    FilterDebugLog& operator=(const FilterDebugLog&) = delete;

    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The engine path of the log ("c:\fzdsp_N.log").
    const std::string& EnginePath() const { return m_enginePath; }

private:
    // The open log for this host path, opened again when the path names another file.
    std::FILE* OpenFor(const std::string& hostPath);

    std::string m_enginePath;
    std::FILE* m_file = nullptr;
    std::string m_openPath; // the host path m_file was opened at
};

// The platform's debug trace (the debugger output of the original platform): silent unless
// FRAMZEL_TRACE is "1" (standard error) or names a file (appended). Any thread.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace fz::dsp
