#pragma once

// The answers every IMediaSeeking of the platform gives about time formats and capabilities:
// positions are in media time (100-ns units) only, and a capability check answers from the
// capabilities present. The graph and the file source call these; any thread.

#include "platform/media/base/GraphInterfaces.h"

#include <cstdint>

namespace fz::media {

// IsFormatSupported / IsUsingTimeFormat: S_OK for media time, S_FALSE for any other format,
// E_POINTER for null.
HRESULT AnswerMediaTimeSupported(const GUID* format);
// QueryPreferredFormat / GetTimeFormat: media time; E_POINTER for null.
HRESULT AnswerMediaTimeFormat(GUID* format);
// SetTimeFormat: S_OK for media time, E_INVALIDARG for any other format, E_POINTER for null.
HRESULT AnswerSetMediaTimeFormat(const GUID* format);
// ConvertTimeFormat: media time to media time (a null format means media time), else
// E_INVALIDARG; E_POINTER for a null target.
HRESULT AnswerConvertMediaTime(std::int64_t* target, const GUID* targetFormat, std::int64_t source,
                               const GUID* sourceFormat);
// CheckCapabilities against the capabilities `present`: keeps in `*capabilities` those asked for
// that are present; S_OK when all are, S_FALSE when some are, E_FAIL when none is; E_POINTER for
// null.
HRESULT AnswerCheckCapabilities(std::uint32_t present, std::uint32_t* capabilities);

} // namespace fz::media
