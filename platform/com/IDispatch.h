#pragma once

#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace fz::com {

// Late-bound calls: a client finds a member's dispatch id by name (GetIDsOfNames) and calls
// it by id (Invoke) with its arguments as VARIANTs.

using DISPID = std::int32_t;
using LCID = std::uint32_t; // a locale; accepted and ignored

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_ABOUTBOX = -552;

// Invoke's kinds of call (wFlags); the numbers are the platform's.
inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// The dispatch facility's result codes (the platform's values).
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = detail::Code(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = detail::Code(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = detail::Code(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = detail::Code(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = detail::Code(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = detail::Code(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = detail::Code(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = detail::Code(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = detail::Code(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = detail::Code(0x8002000E);
// The type library's.
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = detail::Code(0x8002801C);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = detail::Code(0x8002801D);

// The arguments of one call. `rgvarg` holds them in reverse order, as the platform passes
// them: the last argument first, the first argument at rgvarg[cArgs - 1]. Named arguments are
// not supported by the servers here (DISP_E_NONAMEDARGS). The caller owns everything.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

// Exception details of DISP_E_EXCEPTION; the servers here never raise one, so a caller's
// record is left as it is.
struct EXCEPINFO {
    std::uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    HRESULT scode = 0;
};

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    using BaseInterface = IUnknown;

    // The servers here describe themselves in the registry (TypeLibrary.h), not through type
    // information objects: the count is 0 and GetTypeInfo gives E_NOTIMPL.
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** typeInfo) = 0;

    // names[0] is a member's name, the others names of its parameters; any case. Each id
    // receives the member's dispatch id or the parameter's position; a name that is not known
    // gives DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME. `iid` must be GUID_NULL.
    virtual HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) = 0;

    // Calls member `id`. `iid` must be GUID_NULL (DISP_E_UNKNOWNINTERFACE). Errors:
    // DISP_E_MEMBERNOTFOUND (no such member, or a kind of call it does not take),
    // DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH and DISP_E_OVERFLOW (`argErr`, when not null,
    // receives the index into rgvarg of the argument at fault), DISP_E_NONAMEDARGS. `result`
    // (may be null) receives the member's result; members without one leave it VT_EMPTY.
    virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                           std::uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IDispatch = IDispatch::kIid;

} // namespace fz::com
