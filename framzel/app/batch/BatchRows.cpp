/*
 * Keeps the batch list's rows: it adds sources and folders without duplicates, deletes and moves
 * rows by selected index, and decides each row's state from whether its target in the output
 * folder exists and is not empty. Selections first pass through ValidSelection, so callers may
 * pass indices in any order, with repeats or out of range. Row ids come from one process-wide
 * counter, which lets the batch runner find its row again after the list has changed.
 */
#include "framzel/app/batch/BatchRows.h"

#include "framzel/naming/BatchNames.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fz::app {

namespace {

// The counter starts at 1, so an id handed out here differs from a default BatchRow's 0 until it
// wraps. It is atomic, so callers on different threads still get distinct ids.
std::uint64_t NextRowId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// The indices that name rows, ascending and without repeats.
std::vector<int> ValidSelection(std::vector<int> selected, std::size_t rowCount) {
    // Out-of-range indices are dropped before sorting, so a negative or too-large index never
    // reaches an erase in DeleteRows.
    std::erase_if(selected,
                  [&](int i) { return i < 0 || static_cast<std::size_t>(i) >= rowCount; });
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

} // namespace

std::string RowTargetPath(std::string_view outputFolder, const BatchRow& row) {
    return naming::PathInFolder(outputFolder, row.target);
}

bool TargetExists(const std::string& path) {
    // The file is opened, not just stat'ed, so a target that cannot be read counts as missing.
    // O_NONBLOCK keeps the open from blocking on something like a FIFO, and fstat checks the same
    // file that was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    // A zero-byte file gives false, so an empty target shows "no" and is converted again.
    const bool exists = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    ::close(fd);
    return exists;
}

const char* StateForTarget(std::string_view outputFolder, const BatchRow& row) {
    return TargetExists(RowTargetPath(outputFolder, row)) ? kRowDone : kRowNotDone;
}

// The duplicate check scans every row, so adding n videos to m rows costs n×m path comparisons.
// The new row's state uses the current output folder.
bool AddSource(BatchState& state, std::string_view source) {
    const bool listed = std::any_of(state.rows.begin(), state.rows.end(), [&](const BatchRow& r) {
        return naming::SamePathIgnoringCase(r.source, source);
    });
    if (listed)
        return false;
    BatchRow row;
    row.source = std::string(source);
    row.target = naming::BatchTargetName(source);
    row.state = StateForTarget(state.outputFolder, row);
    row.id = NextRowId();
    state.rows.push_back(std::move(row));
    return true;
}

int AddFolder(BatchState& state, std::string_view folder) {
    int added = 0;
    for (const std::string& video : naming::FolderVideos(folder))
        added += AddSource(state, video) ? 1 : 0;
    return added;
}

std::optional<int> DeleteRows(BatchRows& rows, std::vector<int> selected) {
    selected = ValidSelection(std::move(selected), rows.size());
    if (selected.empty())
        return std::nullopt;
    // Rows are erased from the highest index down, so each erase leaves the lower indices still to
    // be erased in place. Example: with 5 rows and selection {3,1,7}, the valid set is {1,3}; row
    // 3 goes, then row 1, leaving 3 rows, and the function returns 0.
    for (auto i = selected.rbegin(); i != selected.rend(); ++i)
        rows.erase(rows.begin() + *i);
    const int first = selected.front();
    if (first > 0 && !rows.empty())
        return first - 1;
    // This is reached when row 0 was among the deleted rows. If every row was deleted, rows.size()
    // is 0, so the function returns nothing.
    if (static_cast<std::size_t>(first) < rows.size())
        return first;
    return std::nullopt;
}

std::optional<int> MoveRowUp(BatchRows& rows, const std::vector<int>& selected) {
    const std::vector<int> valid = ValidSelection(selected, rows.size());
    // Comparing the raw size as well rejects selections like {2,2} or {2,99}, which shrink to a
    // single valid row.
    if (selected.size() != 1 || valid.size() != 1 || valid.front() == 0)
        return std::nullopt;
    const int at = valid.front();
    std::swap(rows[at], rows[at - 1]);
    return at - 1;
}

std::optional<int> MoveRowDown(BatchRows& rows, const std::vector<int>& selected) {
    const std::vector<int> valid = ValidSelection(selected, rows.size());
    // The test is true when the one selected row is the last. Example: with 4 rows, row 3 gives
    // 3+1 >= 4, so nothing moves.
    if (selected.size() != 1 || valid.size() != 1 ||
        static_cast<std::size_t>(valid.front()) + 1 >= rows.size())
        return std::nullopt;
    const int at = valid.front();
    std::swap(rows[at], rows[at + 1]);
    return at + 1;
}

void RecomputeStates(BatchState& state) {
    for (BatchRow& row : state.rows)
        row.state = StateForTarget(state.outputFolder, row);
}

// A row showing "yes", "failed" or "......" is skipped unless overwrite is set. With overwrite
// set, every row is converted, failed ones included.
bool IsToConvert(const BatchRow& row, bool overwrite) {
    return overwrite || row.state == kRowNotDone;
}

bool HasWork(const BatchRows& rows, bool overwrite) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const BatchRow& row) { return IsToConvert(row, overwrite); });
}

// This is a linear search that returns the first row whose id matches.
std::optional<std::size_t> FindRow(const BatchRows& rows, std::uint64_t id) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return i;
    return std::nullopt;
}

} // namespace fz::app
