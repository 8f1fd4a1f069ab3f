/*
 * Applies the checks in order, the first failure winning: an unconnected input outranks a bad
 * position, and any positive position ends enumeration before the type pointer or format flag is
 * examined.
 */
#include "fzdsp/filters/OutputTypeRequest.h"

namespace fz::dsp {

com::HRESULT CheckOutputTypeRequest(bool inputConnected, int position,
                                    const media::CMediaType* type, bool formatSet) {
    if (!inputConnected)
        return com::E_UNEXPECTED;
    if (position < 0)
        return com::E_INVALIDARG;
    if (position > 0)
        return media::VFW_S_NO_MORE_ITEMS;
    if (type == nullptr)
        return com::E_POINTER;
    if (!formatSet)
        return com::E_INVALIDARG;
    return com::S_OK;
}

} // namespace fz::dsp
