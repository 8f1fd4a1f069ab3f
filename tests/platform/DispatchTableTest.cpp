// Late-bound calls through a dispatch table: argument order and types, the out-parameter
// round trip, the null rules, every refusal with its code, name lookup, BSTRs, and the type
// library description written to and read back from the registry.
#include "platform/com/DispatchTable.h"
#include "platform/com/TypeLibrary.h"
#include "tests/platform/RegistryTestSupport.h"

#include <array>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace fz::com;
using namespace fz::registry;

// An object with one member of every argument kind, recording what it was given.
struct Recorder {
    // Counts every member that actually runs, so a test can prove a refused or skipped call never
    // reached the object.
    int calls = 0;
    short s = 0;
    long l = 0;
    BOOL b = 0;
    std::string t;

    // Copies each input into the fields and derives each out-parameter from them. For sOut it adds
    // one to whatever the caller passed in. For lOut it doubles lIn. For bOut it inverts bIn to 0
    // or 1. That lets a test trace each value in both directions.
    void Everything(short sIn, long lIn, BOOL bIn, const char* tIn, short* sOut, long* lOut,
                    BOOL* bOut) {
        ++calls;
        s = sIn;
        l = lIn;
        b = bIn;
        t = tIn;
        *sOut = static_cast<short>(*sOut + 1);
        *lOut = lIn * 2;
        *bOut = bIn ? 0 : 1;
    }
    void OnlyOut(long* value) {
        ++calls;
        *value = 77;
    }
    void Written(long* value) {
        ++calls;
        *value = 88;
    }
    void Nothing() { ++calls; }
};

// The rows give the member name, the dispatch id and the comma-separated parameter names. OnlyOut
// asks for its call to be skipped when its out-pointer is null. Written gives no such option, and
// a test below shows it still runs with a null pointer. Nothing uses the negative DISPID_ABOUTBOX
// to show that ids need not be positive.
constexpr std::array kTable = {
    DispatchMember<&Recorder::Everything>("Everything", 1, "s,l,b,t,sOut,lOut,bOut"),
    DispatchMember<&Recorder::OnlyOut>("OnlyOut", 2, "value", NullOut::SkipsCall),
    DispatchMember<&Recorder::Written>("Written", 3, "value"),
    DispatchMember<&Recorder::Nothing>("Nothing", DISPID_ABOUTBOX, ""),
};
constexpr std::span<const DispatchEntry<Recorder>> kSpan(kTable);

// Arguments given in declaration order; the call passes them last first.
template <std::size_t N>
HRESULT Call(Recorder& object, DISPID id, std::array<VARIANT, N> args,
             std::uint32_t* argErr = nullptr, std::uint16_t flags = DISPATCH_METHOD) {
    // rgvarg holds the last argument first, so the declaration-order array is flipped. For N = 7,
    // declaration position 0 lands at rgvarg[6].
    std::array<VARIANT, N> reversed;
    for (std::size_t i = 0; i < N; ++i)
        reversed[i] = args[N - 1 - i];
    DISPPARAMS params;
    // With no arguments the array pointer is null, the same as a caller passing none.
    params.rgvarg = N ? reversed.data() : nullptr;
    params.cArgs = static_cast<std::uint32_t>(N);
    // The result is preset to a long, so the check below proves InvokeIn reset it to VT_EMPTY
    // rather than leaving it untouched.
    VARIANT result = VariantFromLong(5);
    const HRESULT hr = InvokeIn(kSpan, object, id, flags, &params, &result, argErr);
    if (Succeeded(hr)) {
        EXPECT_EQ(result.vt, VT_EMPTY) << "members without a result leave it empty";
    }
    return hr;
}

TEST(DispatchTableTest, ArgumentsArriveInDeclarationOrderAndOutParametersComeBack) {
    Recorder object;
    BstrHolder text("text with\xC3\xA9 bytes");
    short s = 40;
    std::int64_t l = -1;
    VARIANT_BOOL b = VARIANT_FALSE;
    // Each VARIANT matches its parameter kind exactly: a short, a 64-bit long, a BOOL, borrowed
    // text, then three by-reference out-parameters.
    ASSERT_EQ(Call<7>(object, 1,
                      {VariantFromShort(-3), VariantFromLong(0x123456789A), VariantFromBool(true),
                       VariantBorrowingText(text.Get()), VariantRefShort(&s), VariantRefLong(&l),
                       VariantRefBool(&b)}),
              S_OK);
    EXPECT_EQ(object.s, -3);
    // 0x123456789A does not fit in 32 bits, so it arrives intact only if the long keeps 64 bits
    // all the way.
    EXPECT_EQ(object.l, 0x123456789A) << "a long travels in 64 bits";
    EXPECT_EQ(object.b, 1);
    EXPECT_EQ(object.t, "text with\xC3\xA9 bytes");
    EXPECT_EQ(s, 41) << "an out-parameter starts with the caller's value";
    // lOut is lIn * 2: 0x123456789A doubled is 0x2468ACF134.
    EXPECT_EQ(l, 0x2468ACF134);
    // bIn was true, so Everything writes 0, which comes back as VARIANT_FALSE.
    EXPECT_EQ(b, VARIANT_FALSE);

    // The 32-bit forms a client of the 32-bit interface passes: VT_I4 for a long, VT_I4 by
    // reference (saturated) for a long out-parameter, integers for a BOOL, a null BSTR.
    std::int32_t l32 = 0;
    b = VARIANT_FALSE;
    // This second call passes VT_I4 where the first call passed a short, a long and a BOOL, and an
    // int32 reference where it passed a long reference. The table must accept and convert these
    // narrower forms.
    ASSERT_EQ(Call<7>(object, 1,
                      {VariantFromInt32(7), VariantFromInt32(INT_MAX), VariantFromInt32(0),
                       VariantBorrowingText(nullptr), VariantRefShort(&s), VariantRefInt32(&l32),
                       VariantRefBool(&b)}),
              S_OK);
    EXPECT_EQ(object.s, 7);
    EXPECT_EQ(object.b, 0);
    EXPECT_EQ(object.t, "") << "a null BSTR is the empty text";
    // INT_MAX * 2 exceeds the int32 range, so the value written back is clamped to INT_MAX rather
    // than wrapped.
    EXPECT_EQ(l32, INT_MAX) << "2 × INT_MAX saturates in a 32-bit out-parameter";
    EXPECT_EQ(b, VARIANT_TRUE) << "TRUE travels as -1";
    // Both calls above succeeded, so the member ran exactly twice.
    EXPECT_EQ(object.calls, 2);
}

TEST(DispatchTableTest, WrongArgumentsAreRefusedWithTheirCodeAndPosition) {
    short s = 0;
    std::int64_t l = 0;
    VARIANT_BOOL b = 0;
    std::int32_t i32 = 0;
    BstrHolder text("x");
    // This is a fully valid argument set. Each case below replaces one position so that only that
    // argument can be at fault.
    const std::array<VARIANT, 7> good = {VariantFromShort(1),   VariantFromLong(2),
                                         VariantFromBool(true), VariantBorrowingText(text.Get()),
                                         VariantRefShort(&s),   VariantRefLong(&l),
                                         VariantRefBool(&b)};
    struct Case {
        std::size_t position;
        VARIANT given;
        HRESULT expected;
    };
    // 40000 is above the short maximum of 32767, so it overflows rather than mismatching. A
    // by-value long where a long reference is expected, an int32 reference where a short or BOOL
    // reference is expected, and an empty VARIANT are all refused as mismatches.
    const Case cases[] = {
        {0, VariantFromInt32(40000), DISP_E_OVERFLOW},
        {0, VariantFromBool(true), DISP_E_TYPEMISMATCH},
        {1, VariantBorrowingText(text.Get()), DISP_E_TYPEMISMATCH},
        {1, VariantRefLong(&l), DISP_E_TYPEMISMATCH},
        {2, VariantBorrowingText(text.Get()), DISP_E_TYPEMISMATCH},
        {3, VariantFromLong(1), DISP_E_TYPEMISMATCH},
        {4, VariantRefInt32(&i32), DISP_E_TYPEMISMATCH},
        {4, VariantFromShort(1), DISP_E_TYPEMISMATCH},
        {5, VariantRefShort(&s), DISP_E_TYPEMISMATCH},
        {5, VariantFromLong(1), DISP_E_TYPEMISMATCH},
        {6, VariantRefInt32(&i32), DISP_E_TYPEMISMATCH},
        {6, VARIANT{}, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        Recorder object;
        auto args = good;
        args[c.position] = c.given;
        // Presetting 99 proves InvokeIn actually wrote the error position.
        std::uint32_t argErr = 99;
        EXPECT_EQ(Call<7>(object, 1, args, &argErr), c.expected) << "argument " << c.position;
        // Declaration position p is reported as rgvarg index 6 - p. A bad short at position 0
        // reports 6.
        EXPECT_EQ(argErr, 6 - c.position) << "the index into rgvarg, last argument first";
        EXPECT_EQ(object.calls, 0);
    }

    Recorder object;
    // Six zeroed arguments for a seven-parameter member fail on the count before any type is
    // checked.
    EXPECT_EQ(Call<6>(object, 1, {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call<1>(object, DISPID_ABOUTBOX, {VariantFromLong(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call<0>(object, 2, {}), DISP_E_BADPARAMCOUNT);
    // Dispatch id 4 has no row in the table.
    EXPECT_EQ(Call<0>(object, 4, {}), DISP_E_MEMBERNOTFOUND) << "no such dispatch id";
    // Every row is a method, so a property get finds nothing even for an existing id.
    EXPECT_EQ(Call<0>(object, DISPID_ABOUTBOX, {}, nullptr, DISPATCH_PROPERTYGET),
              DISP_E_MEMBERNOTFOUND)
        << "no properties";
    // A single named argument is enough for a refusal, whatever member is targeted.
    DISPPARAMS named;
    VARIANT one = VariantFromLong(1);
    DISPID name = 0;
    named.rgvarg = &one;
    named.cArgs = 1;
    named.rgdispidNamedArgs = &name;
    named.cNamedArgs = 1;
    EXPECT_EQ(InvokeIn(kSpan, object, 3, DISPATCH_METHOD, &named, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // Only cArgs is set here, so a nonzero count arrives with no argument array and is refused as
    // invalid.
    DISPPARAMS missing;
    missing.cArgs = 1;
    EXPECT_EQ(InvokeIn(kSpan, object, 3, DISPATCH_METHOD, &missing, nullptr, nullptr), E_INVALIDARG)
        << "a count without arguments";
    // A member without parameters accepts a null DISPPARAMS.
    EXPECT_EQ(InvokeIn(kSpan, object, DISPID_ABOUTBOX, DISPATCH_METHOD, nullptr, nullptr, nullptr),
              S_OK)
        << "no parameters at all for a member without arguments";
    // Only the last call ran the member; every refusal above left the count at zero.
    EXPECT_EQ(object.calls, 1);
}

TEST(DispatchTableTest, NullOutParametersFollowTheRowsRule) {
    Recorder object;
    // A null out-pointer on the SkipsCall row returns success without running OnlyOut.
    EXPECT_EQ(Call<1>(object, 2, {VariantRefLong(nullptr)}), S_OK);
    EXPECT_EQ(object.calls, 0) << "SkipsCall: the member does not run";
    // On the Written row the member runs despite the null pointer, and the write of 88 does not
    // reach the caller.
    EXPECT_EQ(Call<1>(object, 3, {VariantRefLong(nullptr)}), S_OK);
    EXPECT_EQ(object.calls, 1) << "NotWritten: the member runs, nothing is written";
    std::int64_t value = 0;
    EXPECT_EQ(Call<1>(object, 2, {VariantRefLong(&value)}), S_OK);
    EXPECT_EQ(value, 77);
}

TEST(DispatchTableTest, NamesAreFoundInAnyCaseWithTheirParameters) {
    // The first name is looked up as a member, and each later name as a parameter of that member.
    // A parameter's id is its declaration position.
    DISPID ids[3] = {};
    const char* names[] = {"eVeRyThInG", "T", "bout"};
    EXPECT_EQ(GetIDsOfNamesIn(kSpan, names, 3, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 3);
    // "T" is parameter 3 and "bout" is parameter 6 of Everything's list "s,l,b,t,sOut,lOut,bOut",
    // matched in any case.
    EXPECT_EQ(ids[2], 6);
    const char* about[] = {"nothing"};
    EXPECT_EQ(GetIDsOfNamesIn(kSpan, about, 1, ids), S_OK);
    EXPECT_EQ(ids[0], DISPID_ABOUTBOX);

    // Matches are whole names only: a prefix, an extra letter, an empty name and a trailing space
    // all fail. The id slot is set to DISPID_UNKNOWN.
    for (const char* unknown : {"Every", "Everythings", "", "Everything "}) {
        const char* one[] = {unknown};
        ids[0] = 0;
        EXPECT_EQ(GetIDsOfNamesIn(kSpan, one, 1, ids), DISP_E_UNKNOWNNAME) << unknown;
        EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    }
    // An unknown parameter name fails the whole lookup, but the id of the known member is still
    // filled in.
    const char* badParameter[] = {"OnlyOut", "nope"};
    EXPECT_EQ(GetIDsOfNamesIn(kSpan, badParameter, 2, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2) << "the member is still named";
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // A zero name count is refused as invalid rather than succeeding with nothing to do.
    EXPECT_EQ(GetIDsOfNamesIn(kSpan, names, 0, ids), E_INVALIDARG);
}

TEST(DispatchTableTest, BstrKeepsItsLengthAndZeros) {
    // The length is given explicitly, so the embedded zero is kept and SysStringLen reports 3, not
    // 1.
    BSTR text = SysAllocStringLen("a\0b", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(BstrView(text), std::string_view("a\0b", 3));
    // A terminator follows the stored characters even though the length excludes it.
    EXPECT_EQ(text[3], '\0');
    SysFreeString(text);
    // A null source with a length allocates that many characters, all zero, plus the terminator.
    BSTR zeros = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(std::memcmp(zeros, "\0\0\0\0", 5), 0);
    SysFreeString(zeros);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A length of 0xFFFFFFFF would overflow the allocation size, so the call fails with null
    // instead of allocating too little.
    EXPECT_EQ(SysAllocStringLen("x", 0xFFFFFFFFu), nullptr) << "no size overflow";
    VARIANT owned = VariantFromText(SysAllocString("owned"));
    VariantClear(&owned); // frees it (the leak checker would say otherwise)
    // Clearing also resets the type, so a second clear would find nothing to free.
    EXPECT_EQ(owned.vt, VT_EMPTY);
}

using TypeLibraryTest = fz::test::RegistryTest;

TEST_F(TypeLibraryTest, TheDescriptionIsReadBackForBindingByNameAndRemoved) {
    TypeLibDescription library;
    library.libid = MakeGuid("{11111111-2222-3333-4444-555555555555}");
    library.name = "TESTLib";
    library.helpString = "test module";
    // Besides the dispatch interface built from the table, the library carries an events interface
    // with no methods.
    library.controls = true;
    TypeLibInterface dispatch{MakeGuid("{66666666-2222-3333-4444-555555555555}"),
                              "_DTest",
                              "Dispatch interface for Test",
                              {}};
    // The dispatch interface's methods come straight from the table rows, so the registry sees the
    // same names, ids and argument kinds that InvokeIn uses.
    for (const auto& entry : kTable)
        dispatch.methods.push_back(entry.info);
    library.interfaces.push_back(dispatch);
    library.interfaces.push_back(
        {MakeGuid("{77777777-2222-3333-4444-555555555555}"), "_DTestEvents", "events", {}});
    {
        // Registration is staged in a transaction and only reaches the hive on Commit. The block
        // scope ends the transaction before the reads below.
        Transaction change(Hive::ClassesRoot);
        AddTypeLibRegistration(change, library, "/lib/libtest.so");
        ASSERT_EQ(change.Commit(), kSuccess);
    }
    EXPECT_EQ(RegisteredTypeLibHelp(library.libid, "1.0"), "test module");
    // The lowercase "_dtest" still finds "_DTest", so interface lookup ignores case, as member
    // lookup does with "EVERYTHING" below.
    const auto read = ReadRegisteredInterface(library.libid, "1.0", "_dtest");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->iid, dispatch.iid);
    EXPECT_EQ(read->helpString, "Dispatch interface for Test");
    ASSERT_EQ(read->members.size(), kTable.size());
    const RegisteredMember* everything = FindRegisteredMember(*read, "EVERYTHING");
    ASSERT_NE(everything, nullptr);
    EXPECT_EQ(everything->id, 1);
    // The argument kinds read back must match the table row element for element.
    const std::vector<DispatchArg> kinds(kTable[0].info.args.begin(), kTable[0].info.args.end());
    EXPECT_EQ(everything->args, kinds);
    // The comma-separated parameter string is stored as separate names in declaration order.
    EXPECT_EQ(everything->parameterNames,
              (std::vector<std::string>{"s", "l", "b", "t", "sOut", "lOut", "bOut"}));
    const RegisteredMember* nothing = FindRegisteredMember(*read, "Nothing");
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->id, DISPID_ABOUTBOX) << "a negative dispatch id survives the registry";
    EXPECT_TRUE(nothing->args.empty());
    const auto events = ReadRegisteredInterface(library.libid, "1.0", "_DTestEvents");
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->members.empty());
    // Registration also creates an Interface key for the iid with a TypeLib subkey.
    Key interfaceKey;
    EXPECT_EQ(OpenKey(Hive::ClassesRoot, "Interface\\" + FormatGuid(dispatch.iid) + "\\TypeLib",
                      Access::Read, &interfaceKey),
              kSuccess);

    {
        // Removal goes through a transaction as well, and takes away the library description and
        // the Interface key for the iid.
        Transaction change(Hive::ClassesRoot);
        AddTypeLibRemoval(change, library);
        ASSERT_EQ(change.Commit(), kSuccess);
    }
    EXPECT_FALSE(ReadRegisteredInterface(library.libid, "1.0", "_DTest"));
    EXPECT_FALSE(RegisteredTypeLibHelp(library.libid, "1.0"));
    EXPECT_EQ(OpenKey(Hive::ClassesRoot, "Interface\\" + FormatGuid(dispatch.iid), Access::Read,
                      &interfaceKey),
              kFileNotFound);
}

} // namespace

namespace {

TEST(DispatchTableTest, CodesCarryThePlatformsValuesAndNames) {
    using namespace fz::com;
    // Each code formats as its hexadecimal value followed by its symbolic name.
    const std::pair<HRESULT, const char*> codes[] = {
        {DISP_E_UNKNOWNINTERFACE, "0x80020001 (DISP_E_UNKNOWNINTERFACE)"},
        {DISP_E_MEMBERNOTFOUND, "0x80020003 (DISP_E_MEMBERNOTFOUND)"},
        {DISP_E_TYPEMISMATCH, "0x80020005 (DISP_E_TYPEMISMATCH)"},
        {DISP_E_UNKNOWNNAME, "0x80020006 (DISP_E_UNKNOWNNAME)"},
        {DISP_E_NONAMEDARGS, "0x80020007 (DISP_E_NONAMEDARGS)"},
        {DISP_E_OVERFLOW, "0x8002000A (DISP_E_OVERFLOW)"},
        {DISP_E_BADPARAMCOUNT, "0x8002000E (DISP_E_BADPARAMCOUNT)"},
    };
    for (const auto& [code, text] : codes)
        EXPECT_EQ(FormatResult(code), text);
    // These constants must equal the platform's values, because clients send and compare the raw
    // numbers.
    static_assert(VT_I2 == 2 && VT_I4 == 3 && VT_BSTR == 8 && VT_BOOL == 11 && VT_I8 == 20 &&
                  VT_BYREF == 0x4000 && DISPID_ABOUTBOX == -552);
}

} // namespace
