/*
 * Holds one fixed table of the eight clip kinds and looks entries up by enumeration value or by
 * command-line name. It also maps the two content kinds to and from their command-line names. All
 * lookups scan the table linearly, and every returned reference points into the static table.
 */
#include "tools/mediagen/ClipGenerator.h"

#include <array>

namespace fz::mediagen {
namespace {

// The entries follow the order of the ClipKind enumeration, which AllKinds promises its callers.
// An empty codec name with zero rate and channels marks a kind that has no stream of that type.
constexpr std::array<ClipKindInfo, 8> kKinds = {{
    {ClipKind::AviMpeg4Mp3, "avi-mpeg4-mp3", "avi", "avi", "mpeg4", "mp3", 44100, 2, 16},
    {ClipKind::AviMsmpeg4v2Pcm8, "avi-msmpeg4v2-pcm8", "avi", "avi", "msmpeg4v2", "pcm_u8", 11025,
     1, 8},
    {ClipKind::Mpeg1System, "mpeg1", "mpg", "mpeg", "mpeg1video", "mp2", 44100, 2, 16},
    {ClipKind::AsfWmv2Wmav2, "asf-wmv2-wmav2", "asf", "asf", "wmv2", "wmav2", 44100, 2, 16},
    {ClipKind::WmvWmv1Wmav1, "wmv-wmv1-wmav1", "wmv", "asf", "wmv1", "wmav1", 44100, 2, 16},
    {ClipKind::AviMpeg4Ac3Surround, "avi-mpeg4-ac3-5.1", "avi", "avi", "mpeg4", "ac3", 48000, 6,
     16},
    {ClipKind::AviVideoOnly, "avi-video-only", "avi", "avi", "mpeg4", "", 0, 0, 0},
    {ClipKind::AviAudioOnly, "avi-audio-only", "avi", "avi", "", "mp3", 44100, 2, 16},
}};

} // namespace

const ClipKindInfo& KindInfo(ClipKind kind) {
    for (const ClipKindInfo& info : kKinds)
        if (info.kind == kind)
            return info;
    // An enumeration value missing from the table falls back to the first kind.
    return kKinds[0];
}

std::optional<ClipKind> KindFromName(std::string_view name) {
    for (const ClipKindInfo& info : kKinds)
        if (info.name == name)
            return info.kind;
    return std::nullopt;
}

const ClipKindInfo* AllKinds(std::size_t* count) {
    *count = kKinds.size();
    return kKinds.data();
}

std::string_view ContentName(ClipContent content) {
    // Any value other than Natural, TestPattern included, is named "pattern".
    return content == ClipContent::Natural ? "natural" : "pattern";
}

std::optional<ClipContent> ContentFromName(std::string_view name) {
    if (name == "pattern")
        return ClipContent::TestPattern;
    if (name == "natural")
        return ClipContent::Natural;
    return std::nullopt;
}

} // namespace fz::mediagen
