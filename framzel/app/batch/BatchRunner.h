#pragma once

#include "framzel/app/MainSettings.h"
#include "framzel/app/batch/BatchRows.h"
#include "fzctrl/control/ConvertParams.h"

#include <functional>
#include <memory>
#include <optional>

namespace fz {
class CFramzel;
}

namespace fz::app {

// The batch loop: converts every row that is to be converted, one after another, in fast mode
// on the batch control, with the main window's record and its EQ, vertical-cut and widescreen
// settings as they are when each file starts.
//
// Run() returns when the last row has been visited or after the file during which Stop() was
// called. While a file converts, the engine pumps the host's messages, so Stop(), Progress()
// and changes of the rows (adding, deleting, moving, a new output folder) arrive from inside
// Run(); the loop reads the rows afresh after each file and finds its row again by id.
//
// The caller owns `batch`, `state`, `params` and `settings` and keeps them alive while the
// runner lives. Destroying the runner from inside Run() (the pane closed while the engine
// pumped) ends the loop without touching any of them again. GUI thread only.
class BatchRunner {
public:
    struct Hooks {
        std::function<void()> rowsChanged;        // a row's state changed
        std::function<void(int)> progressChanged; // the progress bar's new position
        std::function<void(bool)> runningChanged; // start or stop the batch timer
    };

    BatchRunner(CFramzel& batch, BatchState& state, const ConvertParams& params,
                const MainSettings& settings, Hooks hooks);
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // "Start": nothing happens when a batch already runs, when there is no work, or when the
    // batch control reports a conversion in progress.
    void Run();
    // "Stop": the loop ends after the current file, which the engine finishes from what it has
    // converted so far (so its row gets "yes").
    void Stop();
    bool IsRunning() const { return m_running; }

    // The batch timer's reading: the current file's progress in percent while the batch
    // control converts and knows a total of at least 100 ms; nothing otherwise.
    std::optional<int> Progress();

private:
    void ConvertRow(std::size_t& index);
    void Notify(int progress);

    CFramzel& m_batch;
    BatchState& m_state;
    const ConvertParams& m_params;
    const MainSettings& m_settings;
    Hooks m_hooks;
    bool m_running = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace fz::app
