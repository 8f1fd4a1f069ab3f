/*
 * Builds VARIANTs by value: each factory sets the type tag through Make and writes the matching
 * union member, and VariantClear frees only a plainly owned text before resetting to VT_EMPTY.
 */
#include "platform/com/Variant.h"

namespace fz::com {
namespace {

// The default member initializers set llVal to 0, so union bytes the chosen member does not cover
// start as zero.
VARIANT Make(VARTYPE type) {
    VARIANT variant;
    variant.vt = type;
    return variant;
}

} // namespace

void VariantInit(VARIANT* variant) {
    if (variant)
        *variant = VARIANT{};
}

void VariantClear(VARIANT* variant) {
    if (!variant)
        return;
    // Only the exact tag VT_BSTR frees; a by-reference tag also carries VT_BYREF, so it never
    // matches. A borrowed text carries the same tag, so clearing one would free the caller's
    // string.
    if (variant->vt == VT_BSTR)
        SysFreeString(variant->bstrVal);
    *variant = VARIANT{};
}

VARIANT VariantFromShort(std::int16_t value) {
    VARIANT variant = Make(VT_I2);
    variant.iVal = value;
    return variant;
}

VARIANT VariantFromInt32(std::int32_t value) {
    VARIANT variant = Make(VT_I4);
    variant.lVal = value;
    return variant;
}

VARIANT VariantFromLong(std::int64_t value) {
    VARIANT variant = Make(VT_I8);
    variant.llVal = value;
    return variant;
}

VARIANT VariantFromBool(bool value) {
    VARIANT variant = Make(VT_BOOL);
    variant.boolVal = ToVariantBool(value);
    return variant;
}

VARIANT VariantFromText(BSTR text) {
    VARIANT variant = Make(VT_BSTR);
    variant.bstrVal = text;
    return variant;
}

VARIANT VariantBorrowingText(BSTR text) {
    // The same shape; the caller simply never clears it.
    return VariantFromText(text);
}

VARIANT VariantRefShort(std::int16_t* variable) {
    VARIANT variant = Make(VT_BYREF | VT_I2);
    variant.piVal = variable;
    return variant;
}

VARIANT VariantRefInt32(std::int32_t* variable) {
    VARIANT variant = Make(VT_BYREF | VT_I4);
    variant.plVal = variable;
    return variant;
}

VARIANT VariantRefLong(std::int64_t* variable) {
    VARIANT variant = Make(VT_BYREF | VT_I8);
    variant.pllVal = variable;
    return variant;
}

VARIANT VariantRefBool(VARIANT_BOOL* variable) {
    VARIANT variant = Make(VT_BYREF | VT_BOOL);
    variant.pboolVal = variable;
    return variant;
}

} // namespace fz::com
