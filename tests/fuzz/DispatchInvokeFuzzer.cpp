// Fuzz target for late-bound calls: whatever arguments a client passes (any count, any variant
// type, null or real references, named arguments, any kind of call), Invoke over a dispatch
// table answers with a result code and either calls the member with values of its declared types
// or does not call it at all; a refused call writes nothing through the references.
#include "platform/com/DispatchTable.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace fz::com;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "dispatch_invoke_fuzzer: %s\n", what);
    std::abort();
}

struct Target {
    int calls = 0;
    void All(short, long, BOOL b, const char* text, short* s, long* l, BOOL* o) {
        ++calls;
        if (b != 0 && b != 1)
            Fail("a BOOL other than 0 or 1 reached the member");
        if (!text || !s || !l || !o)
            Fail("a null pointer reached the member");
        (void)std::strlen(text);
        *s = 1;
        *l = 2;
        *o = 1;
    }
    void Out(long* value) {
        ++calls;
        *value = 3;
    }
    void None() { ++calls; }
};

constexpr std::array kTable = {
    DispatchMember<&Target::All>("All", 1, "a,b,c,d,e,f,g"),
    DispatchMember<&Target::Out>("Out", 2, "value", NullOut::SkipsCall),
    DispatchMember<&Target::None>("None", 3, ""),
};

constexpr VARTYPE kTypes[] = {VT_EMPTY,
                              VT_I2,
                              VT_I4,
                              VT_I8,
                              VT_BOOL,
                              VT_BSTR,
                              VT_BYREF | VT_I2,
                              VT_BYREF | VT_I4,
                              VT_BYREF | VT_I8,
                              VT_BYREF | VT_BOOL,
                              VT_BYREF | VT_BSTR,
                              0x7FFF,
                              VT_BYREF};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const DISPID id = static_cast<DISPID>(data[0] % 5);
    const std::uint16_t flags = data[1] & 0x0F;
    const std::uint32_t count = data[2] % 10;
    data += 3;
    size -= 3;

    // Every reference points into this area (or is null); its guard bytes must stay untouched.
    struct Area {
        std::int64_t values[10];
        std::uint64_t guard = 0x5A5A5A5A5A5A5A5Aull;
    } area{};
    BstrHolder text("fuzz");
    std::array<VARIANT, 10> args{};
    bool namedArgs = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size < 2)
            break;
        VARIANT& v = args[i];
        v.vt = kTypes[data[0] % std::size(kTypes)];
        namedArgs = namedArgs || data[0] == 0xFF;
        const bool nullReference = (data[1] & 1) != 0;
        std::int64_t value = 0;
        std::memcpy(&value, data + 1, std::min<std::size_t>(size - 1, 8));
        if (v.vt & VT_BYREF)
            v.byref = nullReference ? nullptr : &area.values[i];
        else if (v.vt == VT_BSTR)
            v.bstrVal = nullReference ? nullptr : text.Get();
        else
            v.llVal = value;
        const std::size_t used = std::min<std::size_t>(size, 9);
        data += used;
        size -= used;
    }
    DISPID named = 0;
    DISPPARAMS params;
    params.rgvarg = args.data();
    params.cArgs = count;
    if (namedArgs) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    Target target;
    const Area before = area;
    std::uint32_t argErr = 0xFFFFFFFFu;
    const HRESULT result = InvokeIn(std::span<const DispatchEntry<Target>>(kTable), target, id,
                                    flags, &params, nullptr, &argErr);
    if (Failed(result)) {
        if (target.calls != 0)
            Fail("a refused call ran the member");
        if (std::memcmp(&before, &area, sizeof area) != 0)
            Fail("a refused call wrote through a reference");
        if ((result == DISP_E_TYPEMISMATCH || result == DISP_E_OVERFLOW) && argErr >= count)
            Fail("the argument at fault lies outside the arguments");
    }
    if (area.guard != 0x5A5A5A5A5A5A5A5Aull)
        Fail("a write outside the references");
    return 0;
}
