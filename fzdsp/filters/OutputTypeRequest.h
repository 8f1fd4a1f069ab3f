#pragma once

#include "platform/media/base/MediaTypes.h"

namespace fz::dsp {

// The checks both filters make before offering their one output type (GetMediaType, on the
// graph's thread while it connects the output pin): E_UNEXPECTED while the input is not
// connected, E_INVALIDARG for a negative position, VFW_S_NO_MORE_ITEMS past the first,
// E_POINTER for a null type, E_INVALIDARG before the output format is set. S_OK when the filter
// is to fill in its type.
com::HRESULT CheckOutputTypeRequest(bool inputConnected, int position,
                                    const media::CMediaType* type, bool formatSet);

} // namespace fz::dsp
