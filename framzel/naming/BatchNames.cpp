/*
 * Builds the names and lists a batch works on with plain string operations. FolderVideos joins
 * each wildcard pattern to the folder with PathInFolder and searches it through fs::FindFiles. It
 * keeps the hits that are not folders as full paths.
 */
#include "framzel/naming/BatchNames.h"

#include "platform/fs/FolderEnumerator.h"

namespace fz::naming {

std::string BatchTargetName(std::string_view source) {
    const auto slash = source.rfind('/');
    std::string name(slash == std::string_view::npos ? source : source.substr(slash + 1));
    const auto dot = name.rfind('.');
    // The dot is searched in the name only, after the folder part is cut, so "v.1/clip" stays
    // "clip".
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot) + ".mp4";
    return name;
}

std::string PathInFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Adding 32 maps 'A'..'Z' to 'a'..'z' in ASCII; every byte outside that range is compared as
    // it is.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::vector<std::string> FolderVideos(std::string_view folder) {
    std::vector<std::string> videos;
    for (const char* pattern : {"*.avi", "*.mpg", "*.mpeg", "*.asf", "*.wmv"})
        for (const fs::FoundEntry& entry : fs::FindFiles(PathInFolder(folder, pattern)))
            if (!entry.isDirectory)
                videos.push_back(PathInFolder(folder, entry.name));
    return videos;
}

} // namespace fz::naming
