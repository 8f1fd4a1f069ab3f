#pragma once

#include "platform/com/Bstr.h"

#include <cstdint>

namespace fz::com {

// The platform's truth values: BOOL is a 32-bit int (TRUE 1, FALSE 0; any non-zero counts as
// true), VARIANT_BOOL the dispatch interface's 16-bit form (VARIANT_TRUE -1, VARIANT_FALSE 0).
using BOOL = std::int32_t;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The variant types that late-bound calls carry here; the numbers are the platform's.
using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;    // 16-bit integer (short)
inline constexpr VARTYPE VT_I4 = 3;    // 32-bit integer
inline constexpr VARTYPE VT_BSTR = 8;  // text (Bstr.h)
inline constexpr VARTYPE VT_BOOL = 11; // VARIANT_BOOL
inline constexpr VARTYPE VT_I8 = 20;   // 64-bit integer
inline constexpr VARTYPE VT_BYREF = 0x4000;

// A value of one of the types above, or with VT_BYREF a pointer to the caller's variable of
// that type (an out-parameter; the pointer may be null). How the interface's `long` travels:
// a `long` is 64 bits on this platform (addresses and window handles fit), so a long argument
// is VT_I8 and a long out-parameter VT_I8 | VT_BYREF; a receiver also takes VT_I4 (and VT_I2)
// for a long argument and VT_I4 | VT_BYREF for a long out-parameter (written saturated to
// 32 bits), which is what a client that follows the 32-bit interface passes.
//
// A VT_BSTR variant owns its text when it came from VariantFromText; VariantClear frees it.
// By-reference variants own nothing.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int64_t llVal = 0;
        std::int32_t lVal;
        std::int16_t iVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        std::int64_t* pllVal;
        VARIANT_BOOL* pboolVal;
        void* byref;
    };
};

void VariantInit(VARIANT* variant);
// Frees an owned text and leaves the variant VT_EMPTY.
void VariantClear(VARIANT* variant);

VARIANT VariantFromShort(std::int16_t value);
VARIANT VariantFromInt32(std::int32_t value);
VARIANT VariantFromLong(std::int64_t value);
VARIANT VariantFromBool(bool value);
// Takes ownership of `text` (which may be null: the empty text).
VARIANT VariantFromText(BSTR text);
// A borrowed text, for arguments whose BSTR the caller frees itself.
VARIANT VariantBorrowingText(BSTR text);
VARIANT VariantRefShort(std::int16_t* variable);
VARIANT VariantRefInt32(std::int32_t* variable);
VARIANT VariantRefLong(std::int64_t* variable);
VARIANT VariantRefBool(VARIANT_BOOL* variable);

constexpr VARIANT_BOOL ToVariantBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace fz::com
