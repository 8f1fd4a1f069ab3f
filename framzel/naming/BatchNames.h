#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fz::naming {

// The batch list's target name of a source: the text after the source's last '/'; when that
// name's last '.' stands after its first character, the text before it followed by ".mp4";
// otherwise the name unchanged ("clip.avi" → "clip.mp4", ".avi" and "clip" stay as they are).
std::string BatchTargetName(std::string_view source);

// `folder` + '/' (unless it already ends with one) + `name`; an empty folder gives "/" + name.
std::string PathInFolder(std::string_view folder, std::string_view name);

// True when two paths are the same text with ASCII letters compared without regard to case;
// bytes of multibyte (UTF-8) characters compare exactly, so no character is ever split.
bool SamePathIgnoringCase(std::string_view a, std::string_view b);

// The videos of one folder, as full paths (`folder` joined by PathInFolder): the entries
// matching "*.avi", then "*.mpg", "*.mpeg", "*.asf" and "*.wmv" (letter case ignored), each
// pattern's entries in the order the file system gives them. Subfolders are neither searched
// nor listed. A folder that cannot be read gives an empty list.
std::vector<std::string> FolderVideos(std::string_view folder);

} // namespace fz::naming
