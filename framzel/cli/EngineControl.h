#pragma once

#include "framzel/client/CFramzel.h"

#include <string>
#include <string_view>

namespace fz::cli {

// Creates the engine control for a command, without a window (the commands draw into windows
// of their own where they need one). On failure prints why (the class not registered, the
// library not loadable) and returns false.
bool CreateEngineControl(CFramzel& control);

// True when the file's first four bytes are `magic` in any letter case: the quick look at a
// movie's kind that framzel-cli uses to word its messages ("KQFF", "YHAV"). Main thread.
bool FileStartsWithMagic(const std::string& path, std::string_view magic);

} // namespace fz::cli
