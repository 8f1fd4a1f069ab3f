/*
 * Converts the batch one row at a time on the batch control. Run checks that there is work and
 * that the control is idle, then walks the rows; ConvertRow pushes the record and settings into
 * the control, runs one conversion while the engine pumps messages, then finds the row again by id
 * and records the result. m_alive is shared with each running call, and the destructor clears it;
 * those calls keep their own shared_ptr copy, so they can still read the flag after the runner is
 * gone and return without touching members.
 */
#include "framzel/app/batch/BatchRunner.h"

#include "framzel/client/CFramzel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace fz::app {

namespace {

// Below this total no percentage is reported, which also keeps a total of 0 away from the division
// in Progress.
constexpr int kMinTotalForProgressMs = 100;
constexpr auto kPauseAfterFile = std::chrono::milliseconds(10);

} // namespace

BatchRunner::BatchRunner(CFramzel& batch, BatchState& state, const ConvertParams& params,
                         const MainSettings& settings, Hooks hooks)
    : m_batch(batch)
    , m_state(state)
    , m_params(params)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
    , m_alive(std::make_shared<bool>(true)) {}

BatchRunner::~BatchRunner() {
    *m_alive = false;
}

void BatchRunner::Notify(int progress) {
    if (m_hooks.progressChanged)
        m_hooks.progressChanged(progress);
    if (m_hooks.rowsChanged)
        m_hooks.rowsChanged();
}

void BatchRunner::Run() {
    if (m_running || !HasWork(m_state.rows, m_state.overwrite))
        return;
    short convertState = 0;
    m_batch.GetConvertState(&convertState);
    if (convertState != 0)
        return;

    const std::shared_ptr<bool> alive = m_alive;
    m_running = true;
    if (m_hooks.runningChanged)
        m_hooks.runningChanged(true);
    // The index only advances here for skipped rows; ConvertRow moves it itself, to just after
    // wherever its row ended up.
    for (std::size_t index = 0; index < m_state.rows.size();) {
        if (IsToConvert(m_state.rows[index], m_state.overwrite)) {
            ConvertRow(index);
            // The runner was destroyed during the conversion, so m_running and the hooks belong to
            // a dead object and must not be touched.
            if (!*alive)
                return;
        } else {
            ++index;
        }
        // Stop() called during the pump clears m_running, so the loop ends once that file is done.
        if (!m_running)
            break;
    }
    m_running = false;
    if (m_hooks.runningChanged)
        m_hooks.runningChanged(false);
    Notify(0);
}

// Converts the row at `index` and leaves `index` at the row to look at next.
void BatchRunner::ConvertRow(std::size_t& index) {
    const std::shared_ptr<bool> alive = m_alive;
    const auto address = static_cast<long>(reinterpret_cast<std::intptr_t>(&m_params));
    m_batch.ConvertSetParam(address);
    // temp_path may fill all kTempPathSize bytes with no terminator; memchr bounds the copy so the
    // string ends at the first NUL or at the buffer's end.
    const char* tempEnd =
        static_cast<const char*>(std::memchr(m_params.temp_path, 0, kTempPathSize));
    const std::string tempPath(m_params.temp_path,
                               tempEnd != nullptr ? tempEnd : m_params.temp_path + kTempPathSize);
    m_batch.SetTempPath(tempPath.c_str());
    m_batch.SetEQ(static_cast<short>(m_settings.eqLevel));
    m_batch.SetVCut(ToBool(m_settings.verticalCut != 0));
    m_batch.CutOffWideScreen(ToBool(m_settings.widescreenCut != 0), m_settings.widescreenTop,
                             m_settings.widescreenBottom);

    // The id, source and target are copied before ConvertStart, because the pumped messages may
    // delete or move rows and leave `row` dangling.
    BatchRow& row = m_state.rows[index];
    const std::uint64_t id = row.id;
    const std::string source = row.source;
    const std::string target = RowTargetPath(m_state.outputFolder, row);
    row.state = kRowConverting;
    if (m_hooks.rowsChanged)
        m_hooks.rowsChanged();

    Bool ok = kFalse;
    m_batch.ConvertStart(source.c_str(), target.c_str(), kTrue, &ok);
    if (!*alive)
        return;

    // The rows may have changed while the engine pumped the window's messages.
    const std::optional<std::size_t> at = FindRow(m_state.rows, id);
    if (at) {
        m_state.rows[*at].state = ok != kFalse ? kRowDone : kRowFailed;
        // If the row was deleted meanwhile, the index is clamped to the new size. Example: row 2
        // of 3 is deleted during its conversion, so min(2, 2) = 2 and the loop ends.
        index = *at + 1;
    } else {
        index = std::min(index, m_state.rows.size());
    }
    Notify(ok != kFalse ? 100 : 0);
    // The 10 ms pause follows only successful files.
    if (ok != kFalse)
        std::this_thread::sleep_for(kPauseAfterFile);
    Bool stopped = kFalse;
    m_batch.ConvertStop(&stopped);
}

void BatchRunner::Stop() {
    m_running = false;
    if (m_hooks.runningChanged)
        m_hooks.runningChanged(false);
    Bool stopped = kFalse;
    m_batch.ConvertStop(&stopped);
    Notify(0);
}

// A percentage is given only while the control reports state 1 or 2. Example: total 8000 and
// current 2000 give 25; clamp keeps a current beyond the total at 100.
std::optional<int> BatchRunner::Progress() {
    short convertState = 0;
    m_batch.GetConvertState(&convertState);
    if (convertState != 1 && convertState != 2)
        return std::nullopt;
    long total = 0;
    long current = 0;
    m_batch.ConvertGetTotleTime(&total);
    m_batch.ConvertGetCurrentTime(&current);
    if (total < kMinTotalForProgressMs)
        return std::nullopt;
    const long long percent = static_cast<long long>(current) * 100 / total;
    return static_cast<int>(std::clamp<long long>(percent, 0, 100));
}

} // namespace fz::app
