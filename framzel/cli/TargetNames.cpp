/*
 * Turns command-line arguments into batch sources and target paths. DefaultTarget places the batch
 * target name next to its source. ExpandBatchSources makes each argument absolute and replaces a
 * folder by its videos. It drops any path already listed, comparing without regard to ASCII case.
 */
#include "framzel/cli/TargetNames.h"

#include "framzel/naming/BatchNames.h"

#include <algorithm>
#include <filesystem>

namespace fz::cli {

std::string TargetNameOf(std::string_view source) {
    return naming::BatchTargetName(source);
}

std::string DefaultTarget(std::string_view source) {
    const auto slash = source.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "" : source.substr(0, slash + 1));
    const std::string sourceName(slash == std::string_view::npos ? source
                                                                 : source.substr(slash + 1));
    std::string name = TargetNameOf(source);
    // When the batch name equals the source's own name, ".mp4" is appended so the target differs
    // from the source: "/v/clip" gives "/v/clip.mp4", and "/v/x.mp4" gives "/v/x.mp4.mp4".
    if (name == sourceName)
        name += ".mp4";
    return folder + name;
}

std::string TargetPath(std::string_view folder, std::string_view name) {
    return naming::PathInFolder(folder, name);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    // When the path cannot be made absolute, the argument is kept as given rather than dropped.
    if (error)
        return path;
    return absolute.lexically_normal().string();
}

std::vector<std::string> ExpandBatchSources(const std::vector<std::string>& arguments) {
    std::vector<std::string> sources;
    auto add = [&](const std::string& path) {
        const bool listed = std::any_of(sources.begin(), sources.end(), [&](const auto& s) {
            return naming::SamePathIgnoringCase(s, path);
        });
        if (!listed)
            sources.push_back(path);
    };
    for (const std::string& argument : arguments) {
        const std::string path = AbsolutePath(argument);
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            add(path);
            continue;
        }
        for (const std::string& video : naming::FolderVideos(path))
            add(video);
    }
    return sources;
}

} // namespace fz::cli
