#pragma once

#include "platform/com/IDispatch.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

namespace fz::com {

// A server's dispatch interface as one table: each row names a member, gives its dispatch id
// and binds it to a member function of the object behind the interface. The argument types
// are read off the member function's own parameter types, so the table, the type library
// written from it (TypeLibrary.h) and the calls cannot disagree:
//
//   C++ parameter     argument kind  variant accepted (an argument's value)
//   short             Short          VT_I2; VT_I4 or VT_I8 within 16 bits
//   long              Long           VT_I8, VT_I4, VT_I2
//   BOOL (32-bit int) Bool           VT_BOOL; VT_I2, VT_I4, VT_I8 (non-zero is TRUE)
//   const char*       Text           VT_BSTR (null is the empty text)
//   short*            ShortOut       VT_BYREF | VT_I2
//   long*             LongOut        VT_BYREF | VT_I8; VT_BYREF | VT_I4 (saturated to 32 bits)
//   BOOL*             BoolOut        VT_BYREF | VT_BOOL (written as VARIANT_TRUE / FALSE)
//
// An out-parameter is passed to the member as the address of a local that starts with the
// caller's value and is copied back afterwards, so a member may write it unconditionally. A
// null by-reference pointer is never written; whether the member runs at all then is the
// row's NullOut rule.
enum class DispatchArg : std::uint8_t { Short, Long, Bool, Text, ShortOut, LongOut, BoolOut };

// "short", "long", "bool", "text", "short*", "long*", "bool*" (the type library's spelling).
std::string_view DispatchArgName(DispatchArg kind);
std::optional<DispatchArg> ParseDispatchArg(std::string_view name);

enum class NullOut : std::uint8_t {
    NotWritten, // the member runs; a null out-parameter is just not written
    SkipsCall,  // a null out-parameter means the member does not run at all
};

// What the type library says about one member.
struct DispatchMethodInfo {
    const char* name = "";
    DISPID id = 0;
    std::span<const DispatchArg> args;
    const char* parameterNames = ""; // comma-separated, in argument order
};

template <class Object>
struct DispatchEntry {
    DispatchMethodInfo info;
    NullOut nullOut = NullOut::NotWritten;
    using Invoker = HRESULT (*)(Object& object, const DISPPARAMS& params, NullOut rule,
                                std::uint32_t* argErr);
    Invoker invoke = nullptr;
};

// Member and parameter lookup for GetIDsOfNames, without regard to ASCII case.
const DispatchMethodInfo* FindDispatchMember(std::span<const DispatchMethodInfo> members,
                                             std::string_view name);
// The position of `name` in the member's parameterNames, or -1.
DISPID FindDispatchParameter(const DispatchMethodInfo& member, std::string_view name);

namespace detail {

bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Reads an integer argument of any integer variant type; false for other types.
bool IntegerArgument(const VARIANT& variant, std::int64_t* value);

template <class T>
struct ArgSlot;

template <>
struct ArgSlot<short> {
    static constexpr DispatchArg kKind = DispatchArg::Short;
    short value = 0;
    HRESULT Load(const VARIANT& variant) {
        std::int64_t given = 0;
        if (!IntegerArgument(variant, &given))
            return DISP_E_TYPEMISMATCH;
        if (given < std::numeric_limits<short>::min() || given > std::numeric_limits<short>::max())
            return DISP_E_OVERFLOW;
        value = static_cast<short>(given);
        return S_OK;
    }
    short Get() { return value; }
    bool NullOut() const { return false; }
    void Store() {}
};

template <>
struct ArgSlot<long> {
    static constexpr DispatchArg kKind = DispatchArg::Long;
    long value = 0;
    HRESULT Load(const VARIANT& variant) {
        std::int64_t given = 0;
        if (!IntegerArgument(variant, &given))
            return DISP_E_TYPEMISMATCH;
        value = static_cast<long>(given);
        return S_OK;
    }
    long Get() { return value; }
    bool NullOut() const { return false; }
    void Store() {}
};

template <>
struct ArgSlot<BOOL> {
    static constexpr DispatchArg kKind = DispatchArg::Bool;
    BOOL value = 0;
    HRESULT Load(const VARIANT& variant) {
        if (variant.vt == VT_BOOL) {
            value = variant.boolVal != VARIANT_FALSE ? 1 : 0;
            return S_OK;
        }
        std::int64_t given = 0;
        if (!IntegerArgument(variant, &given))
            return DISP_E_TYPEMISMATCH;
        value = given != 0 ? 1 : 0;
        return S_OK;
    }
    BOOL Get() { return value; }
    bool NullOut() const { return false; }
    void Store() {}
};

template <>
struct ArgSlot<const char*> {
    static constexpr DispatchArg kKind = DispatchArg::Text;
    const char* value = "";
    HRESULT Load(const VARIANT& variant) {
        if (variant.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        value = variant.bstrVal ? variant.bstrVal : "";
        return S_OK;
    }
    const char* Get() { return value; }
    bool NullOut() const { return false; }
    void Store() {}
};

template <>
struct ArgSlot<short*> {
    static constexpr DispatchArg kKind = DispatchArg::ShortOut;
    short local = 0;
    std::int16_t* target = nullptr;
    HRESULT Load(const VARIANT& variant) {
        if (variant.vt != (VT_BYREF | VT_I2))
            return DISP_E_TYPEMISMATCH;
        target = variant.piVal;
        if (target)
            local = *target;
        return S_OK;
    }
    short* Get() { return &local; }
    bool NullOut() const { return target == nullptr; }
    void Store() {
        if (target)
            *target = local;
    }
};

template <>
struct ArgSlot<long*> {
    static constexpr DispatchArg kKind = DispatchArg::LongOut;
    long local = 0;
    std::int64_t* target64 = nullptr;
    std::int32_t* target32 = nullptr;
    HRESULT Load(const VARIANT& variant) {
        if (variant.vt == (VT_BYREF | VT_I8)) {
            target64 = variant.pllVal;
            if (target64)
                local = static_cast<long>(*target64);
            return S_OK;
        }
        if (variant.vt == (VT_BYREF | VT_I4)) {
            target32 = variant.plVal;
            if (target32)
                local = *target32;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    long* Get() { return &local; }
    bool NullOut() const { return target64 == nullptr && target32 == nullptr; }
    void Store() {
        if (target64)
            *target64 = local;
        if (target32) {
            constexpr long kLow = std::numeric_limits<std::int32_t>::min();
            constexpr long kHigh = std::numeric_limits<std::int32_t>::max();
            *target32 = static_cast<std::int32_t>(local < kLow    ? kLow
                                                  : local > kHigh ? kHigh
                                                                  : local);
        }
    }
};

template <>
struct ArgSlot<BOOL*> {
    static constexpr DispatchArg kKind = DispatchArg::BoolOut;
    BOOL local = 0;
    VARIANT_BOOL* target = nullptr;
    HRESULT Load(const VARIANT& variant) {
        if (variant.vt != (VT_BYREF | VT_BOOL))
            return DISP_E_TYPEMISMATCH;
        target = variant.pboolVal;
        if (target)
            local = *target != VARIANT_FALSE ? 1 : 0;
        return S_OK;
    }
    BOOL* Get() { return &local; }
    bool NullOut() const { return target == nullptr; }
    void Store() {
        if (target)
            *target = ToVariantBool(local != 0);
    }
};

// Unpacks the arguments in declaration order (rgvarg holds them last first), applies the null
// rule, runs `call` with the unpacked values and copies the out-parameters back.
template <class... Args, class Call>
HRESULT CallWithArguments(const DISPPARAMS& params, NullOut rule, std::uint32_t* argErr,
                          Call&& call) {
    constexpr std::uint32_t kCount = sizeof...(Args);
    if (params.cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (params.cArgs != kCount)
        return DISP_E_BADPARAMCOUNT;
    if (kCount != 0 && params.rgvarg == nullptr)
        return E_INVALIDARG;
    std::tuple<ArgSlot<Args>...> slots;
    HRESULT loaded = S_OK;
    bool anyNullOut = false;
    const auto load = [&](auto& slot, std::uint32_t index) {
        if (Failed(loaded))
            return;
        const std::uint32_t at = kCount - 1 - index;
        loaded = slot.Load(params.rgvarg[at]);
        if (Failed(loaded) && argErr)
            *argErr = at;
        anyNullOut = anyNullOut || slot.NullOut();
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (load(std::get<I>(slots), static_cast<std::uint32_t>(I)), ...);
    }
    (std::index_sequence_for<Args...>{});
    (void)load;
    if (Failed(loaded))
        return loaded;
    if (rule == NullOut::SkipsCall && anyNullOut)
        return S_OK;
    std::apply([&](auto&... slot) { call(slot.Get()...); }, slots);
    std::apply([](auto&... slot) { (slot.Store(), ...); }, slots);
    return S_OK;
}

template <class Member>
struct MemberTraits;

template <class C, class... Args>
struct MemberTraits<void (C::*)(Args...)> {
    using Object = C;
    static constexpr std::array<DispatchArg, sizeof...(Args)> kArgs{ArgSlot<Args>::kKind...};
    template <auto M>
    static HRESULT Invoke(C& object, const DISPPARAMS& params, NullOut rule,
                          std::uint32_t* argErr) {
        return CallWithArguments<Args...>(params, rule, argErr,
                                          [&](auto... values) { (object.*M)(values...); });
    }
};

template <class C, class... Args>
struct MemberTraits<void (C::*)(Args...) const> {
    using Object = C;
    static constexpr std::array<DispatchArg, sizeof...(Args)> kArgs{ArgSlot<Args>::kKind...};
    template <auto M>
    static HRESULT Invoke(C& object, const DISPPARAMS& params, NullOut rule,
                          std::uint32_t* argErr) {
        return CallWithArguments<Args...>(params, rule, argErr,
                                          [&](auto... values) { (object.*M)(values...); });
    }
};

} // namespace detail

// One row of a table: DispatchMember<&CExample::Method>("Method", 7, "value,bret").
template <auto Member>
constexpr DispatchEntry<typename detail::MemberTraits<decltype(Member)>::Object>
DispatchMember(const char* name, DISPID id, const char* parameterNames,
               NullOut nullOut = NullOut::NotWritten) {
    using Traits = detail::MemberTraits<decltype(Member)>;
    return {{name, id, std::span<const DispatchArg>(Traits::kArgs), parameterNames},
            nullOut,
            &Traits::template Invoke<Member>};
}

// IDispatch::GetIDsOfNames over a table.
template <class Object>
HRESULT GetIDsOfNamesIn(std::span<const DispatchEntry<Object>> table, const char* const* names,
                        std::uint32_t count, DISPID* ids) {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    const DispatchMethodInfo* member = nullptr;
    for (const DispatchEntry<Object>& entry : table)
        if (names[0] && detail::SameTextIgnoringCase(entry.info.name, names[0]))
            member = &entry.info;
    HRESULT result = S_OK;
    ids[0] = member ? member->id : DISPID_UNKNOWN;
    if (!member)
        result = DISP_E_UNKNOWNNAME;
    for (std::uint32_t i = 1; i < count; ++i) {
        ids[i] = member && names[i] ? FindDispatchParameter(*member, names[i]) : DISPID_UNKNOWN;
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

// IDispatch::Invoke over a table (after the interface id check): only method calls.
template <class Object>
HRESULT InvokeIn(std::span<const DispatchEntry<Object>> table, Object& object, DISPID id,
                 std::uint16_t flags, const DISPPARAMS* params, VARIANT* result,
                 std::uint32_t* argErr) {
    for (const DispatchEntry<Object>& entry : table) {
        if (entry.info.id != id)
            continue;
        if ((flags & DISPATCH_METHOD) == 0)
            return DISP_E_MEMBERNOTFOUND;
        static const DISPPARAMS kNone{};
        if (result)
            VariantInit(result);
        return entry.invoke(object, params ? *params : kNone, entry.nullOut, argErr);
    }
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace fz::com
