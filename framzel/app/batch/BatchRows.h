#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz::app {

// The batch list's row states, as the list shows them.
inline constexpr const char* kRowNotDone = "no"; // the target does not exist or is empty
inline constexpr const char* kRowDone = "yes";   // the target exists, or was converted
inline constexpr const char* kRowConverting = "......";
inline constexpr const char* kRowFailed = "failed"; // the engine refused the source

// One row of the batch list: the source's full path, the target's file name (no folder) and
// the state. `id` tells rows apart while the list changes under a running batch.
struct BatchRow {
    std::string source;
    std::string target;
    std::string state;
    std::uint64_t id = 0;
};
using BatchRows = std::vector<BatchRow>;

// The batch pane's data: its rows, the output folder and the "Over Write:" flag. Owned by the
// pane; GUI thread only.
struct BatchState {
    BatchRows rows;
    std::string outputFolder;
    bool overwrite = false;
};

// The row's target: the output folder, '/' unless it ends with one, then the row's target name.
std::string RowTargetPath(std::string_view outputFolder, const BatchRow& row);

// True when `path` names a regular file that can be opened for reading and is not empty.
bool TargetExists(const std::string& path);

// "yes" when the row's target exists (TargetExists), else "no".
const char* StateForTarget(std::string_view outputFolder, const BatchRow& row);

// Appends a row for `source` (target name and state from the rules above) unless a row already
// lists it (paths compared with ASCII letters case-blind). True when a row was added.
bool AddSource(BatchState& state, std::string_view source);

// Adds the videos of `folder` (first every *.avi, then *.mpg, *.mpeg, *.asf, *.wmv; no
// subfolders) that are not listed yet. Returns the number of rows added.
int AddFolder(BatchState& state, std::string_view folder);

// Deletes the selected rows (indices in any order; out-of-range ones are ignored) and returns
// the row to select afterwards: the row before the first deleted one, or the first deleted
// index itself when that was row 0; nothing when nothing was deleted or the list is empty.
std::optional<int> DeleteRows(BatchRows& rows, std::vector<int> selected);

// Moves the one selected row up or down by one and returns its new index; nothing (and no
// change) unless exactly one valid row is selected and it is not already first / last.
std::optional<int> MoveRowUp(BatchRows& rows, const std::vector<int>& selected);
std::optional<int> MoveRowDown(BatchRows& rows, const std::vector<int>& selected);

// Every row's state becomes "yes" or "no" for its target in the (new) output folder.
void RecomputeStates(BatchState& state);

// A row is converted when the overwrite flag is set or its state is "no".
bool IsToConvert(const BatchRow& row, bool overwrite);
// There is work when a row is to be converted.
bool HasWork(const BatchRows& rows, bool overwrite);

// The index of the row with `id`, if it is still listed.
std::optional<std::size_t> FindRow(const BatchRows& rows, std::uint64_t id);

} // namespace fz::app
