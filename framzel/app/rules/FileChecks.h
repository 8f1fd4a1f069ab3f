#pragma once

#include <string>

namespace fz::app {

// True when `path` names a regular file that this process can open for reading: the test the
// window makes before it converts a source, plays a movie or asks to replace a target. A
// folder, a device or a pipe is not a file here (opening is never left waiting on a pipe).
bool IsReadableFile(const std::string& path);

} // namespace fz::app
