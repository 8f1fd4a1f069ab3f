/*
 * Stateless answers shared by the seeking implementations: each checks its pointer first, and
 * media time is the only format accepted.
 */
#include "platform/media/base/MediaTimeFormat.h"

namespace fz::media {

HRESULT AnswerMediaTimeSupported(const GUID* format) {
    if (!format)
        return com::E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? com::S_OK : com::S_FALSE;
}

HRESULT AnswerMediaTimeFormat(GUID* format) {
    if (!format)
        return com::E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return com::S_OK;
}

HRESULT AnswerSetMediaTimeFormat(const GUID* format) {
    if (!format)
        return com::E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? com::S_OK : com::E_INVALIDARG;
}

HRESULT AnswerConvertMediaTime(std::int64_t* target, const GUID* targetFormat, std::int64_t source,
                               const GUID* sourceFormat) {
    // The target is checked before the formats, so a null target gives E_POINTER even when a
    // format is wrong.
    if (!target)
        return com::E_POINTER;
    const auto isMediaTime = [](const GUID* format) {
        return !format || *format == TIME_FORMAT_MEDIA_TIME;
    };
    if (!isMediaTime(targetFormat) || !isMediaTime(sourceFormat))
        return com::E_INVALIDARG;
    *target = source;
    return com::S_OK;
}

// With present 0b0101, asking 0b0111 keeps 0b0101 and gives S_FALSE, while asking 0b0010 keeps 0
// and gives E_FAIL. Asking 0 keeps 0, which equals the request, so it gives S_OK.
HRESULT AnswerCheckCapabilities(std::uint32_t present, std::uint32_t* capabilities) {
    if (!capabilities)
        return com::E_POINTER;
    const std::uint32_t asked = *capabilities;
    *capabilities = asked & present;
    if (*capabilities == asked)
        return com::S_OK;
    return *capabilities ? com::S_FALSE : com::E_FAIL;
}

} // namespace fz::media
