// The control's dispatch interface in process: every member called by dispatch id through
// Invoke with the client wrapper's argument types, its results and effects checked against the
// same method called on an engine of its own; names, refusals, the null rules, the platform
// versions, the about box and the control's face.
#include "framzel/client/CFramzel.h"
#include "fzctrl/control/CFramzelControl.h"
#include "fzctrl/control/ControlFace.h"
#include "fzctrl/control/FramzelDispatchTable.h"
#include "platform/com/ComPtr.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowPicture.h"
#include "tests/control/SettingsTestSupport.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/fixtures/JpegFixture.h"
#include "tests/support/fixtures/MovieFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The control objects of this test program count in its own module.
FZ_COM_DEFINE_MODULE()

namespace fz {
namespace {

namespace reg = fz::registry;

// A control object made in process, reached through the client wrapper.
struct DispatchedControl {
    // The ComPtr takes the object's only reference; the raw pointer stays usable for reaching the
    // engine. The members are built in this order, so the client can attach in the constructor.
    CFramzelControl* object = new CFramzelControl();
    com::ComPtr<com::IDispatch> dispatch = com::Adopt<com::IDispatch>(object);
    CFramzel client;
    DispatchedControl() { client.Attach(dispatch.Get()); }
    // The engine behind the dispatch interface, so a row can inspect the same object the wrapper
    // drove.
    CFramzelCtrl& State() { return object->Control(); }
};

// A 64 × 48 movie of three differently coloured JPEG frames and 2000 bytes of noise as audio. The
// GetFormat row and the null test read its size back.
std::string KqffMovie() {
    test::KqffAdpcmMovie movie;
    movie.width = 64;
    movie.height = 48;
    movie.adpcm = test::NoiseBytes(2000);
    for (int i = 0; i < 3; ++i)
        movie.frames.push_back(test::MakeJpeg(64, 48, test::FrameColour(i)));
    const auto path = test::WorkDir() / "dispatch.kqf";
    test::WriteBytes(path, test::BuildKqffAdpcm(movie));
    return path.string();
}

// Gives the version rows something to find. An ASSERT failure here returns from this function
// only, not from the test.
void SetPlatformVersions() {
    reg::Key key;
    ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, "Software\\Microsoft\\DirectX", {}, &key),
              reg::kSuccess);
    const std::uint8_t version[8] = {0, 0, 0, 8, 0, 0, 0, 1};
    ASSERT_EQ(key.SetBinary("InstalledVersion", version, 8), reg::kSuccess);
    reg::Key player;
    ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, "Software\\Microsoft\\MediaPlayer\\9.0", {},
                             &player),
              reg::kSuccess);
}

// Joins the values with a trailing space each, e.g. {8, 1, 1} gives "8 1 1 ", so each row's
// results compare as one string.
std::string Summary(std::initializer_list<long> values) {
    std::ostringstream text;
    for (const long value : values)
        text << value << ' ';
    return text.str();
}

// One member: `call` runs it on either side (the wrapper over the dispatch interface, or the
// engine directly: both have the same methods) and describes its results and what it changed in
// the control (`state`).
struct Row {
    const char* name;
    // Takes the wrapper and the dispatched control's engine; `direct` takes the plain engine in
    // both places.
    std::function<std::string(CFramzel&, CFramzelCtrl&)> viaDispatch;
    std::function<std::string(CFramzelCtrl&, CFramzelCtrl&)> direct;
};

template <class Call>
Row MakeRow(const char* name, Call call) {
    // The same generic lambda is stored twice and instantiated once per side, so both sides run
    // identical code.
    return {name, call, call};
}

TEST(ControlDispatchTest, EveryMemberByDispatchIdGivesTheEnginesResult) {
    SetPlatformVersions();
    test::ClearSettings();
    const std::string movie = KqffMovie();
    // This test creates neither path, so ConvertStart and PlayStart meet the same absent file on
    // both sides.
    const std::string missing = (test::WorkDir() / "missing.avi").string();
    const std::string target = (test::WorkDir() / "never.mp4").string();

    const std::vector<Row> rows = {
        MakeRow("ConvertGetTotleTime",
                [](auto& api, CFramzelCtrl&) {
                    // Outputs start at sentinels (123, 7, 9, -1), so a member that leaves an
                    // output unwritten shows the sentinel on both sides alike.
                    long v = 123;
                    api.ConvertGetTotleTime(&v);
                    return Summary({v});
                }),
        MakeRow("ConvertGetCurrentTime",
                [](auto& api, CFramzelCtrl&) {
                    long v = 123;
                    api.ConvertGetCurrentTime(&v);
                    return Summary({v});
                }),
        MakeRow("ConvertPause",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.ConvertPause(&v);
                    return Summary({v});
                }),
        MakeRow("ConvertRun",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.ConvertRun(&v);
                    return Summary({v});
                }),
        MakeRow("CanConvertSeeking",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.CanConvertSeeking(&v);
                    return Summary({v});
                }),
        MakeRow("ConvertSetPosition",
                [](auto& api, CFramzelCtrl& state) {
                    api.ConvertSetPosition(1500);
                    long v = -1;
                    // The effect is read back through the engine's current time, as the member has
                    // no result of its own.
                    state.ConvertGetCurrentTime(&v);
                    return Summary({v});
                }),
        MakeRow("ConvertSetParam",
                [](auto& api, CFramzelCtrl& state) {
                    ConvertParams params = test::FilledParams(0);
                    params.width = 200;
                    params.height = 150;
                    params.framerate = 9;
                    params.rotate = 90;
                    params.quality = 55;
                    // TempFolder in the summary shows whether the path given in the params reaches
                    // the engine; `fixed` is not set here, so the summary records what the control
                    // leaves in it.
                    test::SetTempPath(params, "/tmp/somewhere");
                    api.ConvertSetParam(test::AddressOf(params));
                    const ConvertParams& p = state.Params();
                    return Summary({p.width, p.height, p.framerate, p.rotate, p.quality, p.fixed}) +
                           state.Engine().TempFolder();
                }),
        MakeRow("ConvertStart",
                [&](auto& api, CFramzelCtrl& state) {
                    Bool ok = 7;
                    api.ConvertStart(missing.c_str(), target.c_str(), kTrue, &ok);
                    // The params are recorded even though the start fails on the missing source,
                    // so a change made on the way shows.
                    return Summary({ok, state.Params().fixed, state.Params().rotate});
                }),
        MakeRow("SetPreviewWindow",
                [](auto& api, CFramzelCtrl& state) {
                    // A handle wider than 32 bits checks that the full value survives the variant
                    // on the dispatch side.
                    api.SetPreviewWindow(0x7FFF00001234L, 1, 2, 300, 400);
                    const PreviewTarget& t = state.Engine().Playback().Target();
                    return Summary({static_cast<long>(t.window), t.left, t.top, t.right, t.bottom});
                }),
        MakeRow("ConvertStop",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.ConvertStop(&v);
                    return Summary({v});
                }),
        MakeRow("ConvertRecord",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.ConvertRecord(&v);
                    return Summary({v});
                }),
        MakeRow("SetTempPath",
                [](auto& api, CFramzelCtrl& state) {
                    // The trailing spaces show whether the folder is kept or trimmed; both sides
                    // must treat them the same.
                    api.SetTempPath("/data/tmp  ");
                    return state.Engine().TempFolder();
                }),
        MakeRow("PlayStart",
                [&](auto& api, CFramzelCtrl& state) {
                    Bool v = 7;
                    api.PlayStart(missing.c_str(), &v);
                    return Summary({v, state.Engine().Playback().IsPlaying()});
                }),
        MakeRow("PlayStop",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.PlayStop(&v);
                    return Summary({v});
                }),
        MakeRow("GetFormat",
                [&](auto& api, CFramzelCtrl&) {
                    long w = -1, h = -1, rate = -1, channels = -1;
                    Bool ok = 7;
                    api.GetFormat(movie.c_str(), &w, &h, &rate, &channels, &ok);
                    long w2 = -1, h2 = -1, rate2 = -1, channels2 = -1;
                    Bool ok2 = 7;
                    // A second call on the missing file with fresh sentinels records what a
                    // failure writes.
                    api.GetFormat(missing.c_str(), &w2, &h2, &rate2, &channels2, &ok2);
                    return Summary({w, h, rate, channels, ok, w2, h2, rate2, channels2, ok2});
                }),
        MakeRow("PlayTotleTime",
                [](auto& api, CFramzelCtrl&) {
                    long v = 123;
                    api.PlayTotleTime(&v);
                    return Summary({v});
                }),
        MakeRow("PlayCurrentTime",
                [](auto& api, CFramzelCtrl&) {
                    long v = 123;
                    api.PlayCurrentTime(&v);
                    return Summary({v});
                }),
        MakeRow("IsPlaying",
                [](auto& api, CFramzelCtrl&) {
                    Bool v = 7;
                    api.IsPlaying(&v);
                    return Summary({v});
                }),
        MakeRow("GetConvertState",
                [](auto& api, CFramzelCtrl&) {
                    short v = 9;
                    api.GetConvertState(&v);
                    return Summary({v});
                }),
        MakeRow("GetConfig",
                [](auto& api, CFramzelCtrl&) {
                    // Filling every field with 0xAB makes any field GetConfig leaves alone
                    // visible; the call with address 0 records how a null params pointer is
                    // answered.
                    ConvertParams params = test::FilledParams(0xAB);
                    Bool ok = 7;
                    api.GetConfig(test::AddressOf(params), &ok);
                    Bool none = 7;
                    api.GetConfig(0, &none);
                    return Summary({ok, none, params.width, params.height, params.quality,
                                    params.audiocodec}) +
                           test::TempPathOf(params);
                }),
        MakeRow("SetConfig",
                [](auto& api, CFramzelCtrl& state) {
                    ConvertParams params = test::FilledParams(0);
                    params.width = 176;
                    params.height = 144;
                    test::SetTempPath(params, "/stored/elsewhere");
                    Bool ok = 7;
                    api.SetConfig(test::AddressOf(params), &ok);
                    // The width is read back from the settings store itself, not from the engine.
                    return Summary({ok, static_cast<long>(*test::StoredDword("width"))}) +
                           state.Engine().TempFolder();
                }),
        MakeRow("DXVersion",
                [](auto& api, CFramzelCtrl&) {
                    long main = -1, sub = -1;
                    Bool ok = 7;
                    api.DXVersion(&main, &sub, &ok);
                    return Summary({main, sub, ok});
                }),
        MakeRow("WMPVersion",
                [](auto& api, CFramzelCtrl&) {
                    long main = -1, sub = -1;
                    Bool ok = 7;
                    api.WMPVersion(&main, &sub, &ok);
                    return Summary({main, sub, ok});
                }),
        MakeRow("SetPreviewRotate",
                [](auto& api, CFramzelCtrl& state) {
                    Bool ok = 7;
                    api.SetPreviewRotate(kFalse, &ok);
                    return Summary({ok, state.Engine().PreviewRotate()});
                }),
        MakeRow("GetVolumeRange",
                [](auto& api, CFramzelCtrl&) {
                    long max = -1, min = -1;
                    Bool ok = 7;
                    api.GetVolumeRange(&max, &min, &ok);
                    return Summary({max, min, ok});
                }),
        MakeRow("GetVolume",
                [](auto& api, CFramzelCtrl&) {
                    long v = -1;
                    Bool ok = 7;
                    api.GetVolume(&v, &ok);
                    return Summary({v, ok});
                }),
        MakeRow("SetVolume",
                [](auto& api, CFramzelCtrl&) {
                    long v = -1;
                    Bool ok = 7;
                    api.GetVolume(&v, &ok); // a set needs a query first
                    api.SetVolume(40, &ok);
                    Bool refused = 7;
                    // A value beyond 32 bits; only agreement between the two sides is checked.
                    api.SetVolume(0x1FFFFFFFFL, &refused);
                    return Summary({ok, refused});
                }),
        MakeRow("SetEQ",
                [](auto& api, CFramzelCtrl& state) {
                    // Both levels are recorded, so any clamping of 30 or -5 must match.
                    api.SetEQ(30);
                    const long high = state.Engine().EqualizerLevel();
                    api.SetEQ(-5);
                    return Summary({high, state.Engine().EqualizerLevel()});
                }),
        MakeRow("SetVCut",
                [](auto& api, CFramzelCtrl& state) {
                    api.SetVCut(kTrue);
                    return Summary({state.Engine().VerticalCut()});
                }),
        MakeRow("GetRegKeyValue",
                [](auto& api, CFramzelCtrl&) {
                    // The query spells the stored name with different case, and the second query
                    // uses a name with no stored value.
                    test::StoreDword("over_write", 1);
                    long v = -1;
                    Bool ok = 7;
                    api.GetRegKeyValue("Over_Write", &v, &ok);
                    long untouched = -1;
                    Bool unknown = 7;
                    api.GetRegKeyValue("no_such_value", &untouched, &unknown);
                    return Summary({v, ok, untouched, unknown});
                }),
        MakeRow("SetRegKeyValue",
                [](auto& api, CFramzelCtrl&) {
                    Bool ok = 7;
                    api.SetRegKeyValue("audio_eq", -7, &ok);
                    Bool unknown = 7;
                    api.SetRegKeyValue("no_such_value", 1, &unknown);
                    // The stored dword is read back as signed, so -7 stays -7 rather than a large
                    // unsigned number.
                    return Summary(
                        {ok, static_cast<std::int32_t>(*test::StoredDword("audio_eq")), unknown});
                }),
        MakeRow("CutOffWideScreen",
                [](auto& api, CFramzelCtrl& state) {
                    api.CutOffWideScreen(kTrue, 10, 20);
                    const WideScreenCutOff& cut = state.Engine().WideScreenCut();
                    // The fractions are scaled by 100 and rounded, e.g. 0.1 becomes 10, so no
                    // floating-point text is compared.
                    return Summary({cut.enabled, static_cast<long>(cut.top * 100 + 0.5),
                                    static_cast<long>(cut.bottom * 100 + 0.5)});
                }),
        MakeRow("AboutBox",
                [](auto& api, CFramzelCtrl& state) {
                    ui::MessageBoxRecorder boxes;
                    api.AboutBox();
                    const auto shown = boxes.Messages();
                    if (shown.size() != 1)
                        return std::string("no box");
                    // Each side compares the owner with its own control's window, so the last
                    // field is 1 or 0 on both sides.
                    return shown[0].caption + "|" + shown[0].text + "|" +
                           std::to_string(shown[0].owner == state.ControlWindow());
                }),
    };

    std::set<std::string> covered;
    for (const Row& row : rows) {
        // A fresh control and engine per row, so no state carries from one member to the next; the
        // settings store is still shared by the two sides.
        DispatchedControl control;
        CFramzelCtrl engine;
        const std::string viaDispatch = row.viaDispatch(control.client, control.State());
        EXPECT_EQ(control.client.LastError(), com::S_OK) << row.name;
        const std::string direct = row.direct(engine, engine);
        EXPECT_EQ(viaDispatch, direct) << row.name;
        covered.insert(row.name);
    }
    // Every table entry needs a row, and the equal sizes rule out rows whose names are not in the
    // table.
    for (const auto& entry : FramzelDispatchTable())
        EXPECT_TRUE(covered.count(entry.info.name)) << entry.info.name << " has no row";
    EXPECT_EQ(covered.size(), FramzelDispatchTable().size());
}

// Arguments as the wrapper passes them, for every member of the table, by kind.
std::vector<com::VARIANT> GoodArguments(std::span<const com::DispatchArg> kinds,
                                        std::vector<std::int64_t>& longs, short& s,
                                        com::VARIANT_BOOL& b) {
    std::vector<com::VARIANT> args;
    // The slots are sized before any pointer into them is taken, so each LongOut gets its own slot
    // that never moves; the short and bool outputs share one variable each.
    longs.assign(kinds.size(), 0);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        switch (kinds[i]) {
        case com::DispatchArg::Short:
            args.push_back(com::VariantFromShort(1));
            break;
        case com::DispatchArg::Long:
            args.push_back(com::VariantFromLong(0));
            break;
        case com::DispatchArg::Bool:
            args.push_back(com::VariantFromBool(false));
            break;
        case com::DispatchArg::Text:
            // A null string counts as a valid text argument.
            args.push_back(com::VariantBorrowingText(nullptr));
            break;
        case com::DispatchArg::ShortOut:
            args.push_back(com::VariantRefShort(&s));
            break;
        case com::DispatchArg::LongOut:
            args.push_back(com::VariantRefLong(&longs[i]));
            break;
        case com::DispatchArg::BoolOut:
            args.push_back(com::VariantRefBool(&b));
            break;
        }
    }
    return args;
}

// A variant of a type that `kind` does not take.
com::VARIANT WrongFor(com::DispatchArg kind, std::int64_t* someLong, com::BSTR text) {
    // Each kind gets a type it refuses: text gets a long, plain values get text, short and bool
    // outputs get a long reference, and a long output gets a plain long rather than a reference.
    switch (kind) {
    case com::DispatchArg::Text:
        return com::VariantFromLong(1);
    case com::DispatchArg::Short:
    case com::DispatchArg::Long:
    case com::DispatchArg::Bool:
        return com::VariantBorrowingText(text);
    case com::DispatchArg::ShortOut:
    case com::DispatchArg::BoolOut:
        return com::VariantRefLong(someLong);
    case com::DispatchArg::LongOut:
        return com::VariantFromLong(1);
    }
    return {};
}

com::HRESULT InvokeReversed(com::IDispatch& dispatch, com::DISPID id,
                            std::vector<com::VARIANT> args, std::uint32_t* argErr = nullptr) {
    // DISPPARAMS holds arguments last first; `args` is taken by value, so the caller's vector
    // keeps its order.
    std::reverse(args.begin(), args.end());
    com::DISPPARAMS params;
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<std::uint32_t>(args.size());
    return dispatch.Invoke(id, com::GUID_NULL, 0, com::DISPATCH_METHOD, &params, nullptr, nullptr,
                           argErr);
}

TEST(ControlDispatchTest, WrongCountsAndTypesAreRefusedForEveryMember) {
    DispatchedControl control;
    com::IDispatch& dispatch = *control.dispatch;
    com::BstrHolder text("text");
    std::int64_t someLong = 0;
    for (const auto& entry : FramzelDispatchTable()) {
        const auto kinds = entry.info.args;
        std::vector<std::int64_t> longs;
        short s = 0;
        com::VARIANT_BOOL b = 0;
        auto args = GoodArguments(kinds, longs, s, b);
        // Adds one argument past the member's count, then takes it off again.
        args.push_back(com::VariantFromLong(0));
        EXPECT_EQ(InvokeReversed(dispatch, entry.info.id, args), com::DISP_E_BADPARAMCOUNT)
            << entry.info.name << " with one argument too many";
        args.pop_back();
        // Members without arguments have no too-few case.
        if (!args.empty()) {
            auto fewer = args;
            fewer.pop_back();
            EXPECT_EQ(InvokeReversed(dispatch, entry.info.id, fewer), com::DISP_E_BADPARAMCOUNT)
                << entry.info.name << " with one argument too few";
        }
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            auto wrong = args;
            // Only one argument is wrong at a time, so the error index has a single correct
            // answer.
            wrong[i] = WrongFor(kinds[i], &someLong, text.Get());
            std::uint32_t argErr = 99;
            EXPECT_EQ(InvokeReversed(dispatch, entry.info.id, wrong, &argErr),
                      com::DISP_E_TYPEMISMATCH)
                << entry.info.name << " argument " << i;
            // The index counts in the reversed array: argument i of n is reported as n - 1 - i,
            // e.g. the first of three as 2.
            EXPECT_EQ(argErr, kinds.size() - 1 - i) << entry.info.name;
        }
    }
    // The test expects no member at id 0 or 33.
    EXPECT_EQ(InvokeReversed(dispatch, 33, {}), com::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeReversed(dispatch, 0, {}), com::DISP_E_MEMBERNOTFOUND);
    // Any interface id other than GUID_NULL is refused before the arguments are looked at, even
    // when they are null.
    const com::IID other = com::MakeGuid("{00000001-0000-0000-0000-000000000000}");
    EXPECT_EQ(dispatch.Invoke(com::DISPID_ABOUTBOX, other, 0, com::DISPATCH_METHOD, nullptr,
                              nullptr, nullptr, nullptr),
              com::DISP_E_UNKNOWNINTERFACE);
    // The sentinel and the non-null pointer show that both outputs are overwritten: no type
    // information, and a null info pointer.
    std::uint32_t count = 9;
    EXPECT_EQ(dispatch.GetTypeInfoCount(&count), com::S_OK);
    EXPECT_EQ(count, 0u);
    void* info = &count;
    EXPECT_EQ(dispatch.GetTypeInfo(0, 0, &info), com::E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
}

TEST(ControlDispatchTest, NamesAreFoundInAnyCaseAndOthersRefused) {
    DispatchedControl control;
    for (const auto& entry : FramzelDispatchTable()) {
        // Each name is visited twice; the static flag flips on each visit, so the first copy is
        // upper-cased and the second lower-cased for every entry.
        for (std::string name : {std::string(entry.info.name), std::string(entry.info.name)}) {
            static bool upper = false;
            upper = !upper;
            for (char& c : name)
                c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                            : std::tolower(static_cast<unsigned char>(c)));
            const char* names[] = {name.c_str()};
            com::DISPID id = 0;
            EXPECT_EQ(control.dispatch->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id), com::S_OK)
                << name;
            EXPECT_EQ(id, entry.info.id) << name;
        }
    }
    // Another spelling, a prefix, a suffix, an empty name and a trailing space are all refused,
    // and the id is set to DISPID_UNKNOWN.
    for (const char* unknown : {"ConvertGetTotalTime", "Convert", "AboutBox2", "", "GetVolume "}) {
        const char* names[] = {unknown};
        com::DISPID id = 0;
        EXPECT_EQ(control.dispatch->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id),
                  com::DISP_E_UNKNOWNNAME)
            << unknown;
        EXPECT_EQ(id, com::DISPID_UNKNOWN);
    }
    // Names after the first are parameters of that member, also matched without regard to case:
    // srcFile is ConvertStart's first argument and bret its fourth, numbered from 0.
    const char* withParameters[] = {"convertstart", "BRET", "srcFile"};
    com::DISPID ids[3] = {};
    EXPECT_EQ(control.dispatch->GetIDsOfNames(com::GUID_NULL, withParameters, 3, 0, ids),
              com::S_OK);
    EXPECT_EQ(ids[0], 8);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 0);
}

TEST(ControlDispatchTest, NullOutParametersFollowTheControlsRules) {
    DispatchedControl control;
    CFramzel& api = control.client;
    const std::string movie = KqffMovie();

    // ConvertStop and PlayStop act, and report TRUE when nothing ran.
    Bool stopped = kFalse;
    api.ConvertStop(&stopped);
    EXPECT_EQ(stopped, kTrue);
    stopped = kFalse;
    api.PlayStop(&stopped);
    EXPECT_EQ(stopped, kTrue);

    // PlayStart with a null bret plays nothing; with one it plays; PlayStop(null) still stops.
    api.PlayStart(movie.c_str(), nullptr);
    EXPECT_FALSE(control.State().Engine().Playback().IsPlaying());
    Bool ok = kFalse;
    api.PlayStart(movie.c_str(), &ok);
    ASSERT_EQ(ok, kTrue);
    Bool playing = kFalse;
    api.IsPlaying(&playing);
    EXPECT_EQ(playing, kTrue);
    api.IsPlaying(nullptr); // does nothing, and nothing breaks
    api.PlayStop(nullptr);
    EXPECT_FALSE(control.State().Engine().Playback().IsPlaying()) << "PlayStop acts";

    // Members that write more than one result run, and skip only the null ones.
    long height = -1;
    ok = kFalse;
    // Only the height is written; 48 comes from the movie fixture.
    api.GetFormat(movie.c_str(), nullptr, &height, nullptr, nullptr, &ok);
    EXPECT_EQ(ok, kTrue);
    EXPECT_EQ(height, 48);
    long max = -1;
    api.GetVolumeRange(&max, nullptr, nullptr);
    EXPECT_EQ(max, 100);
    api.GetVolume(nullptr, nullptr);
    api.DXVersion(nullptr, nullptr, nullptr);
    api.GetRegKeyValue("width", nullptr, nullptr);
    // None of the null calls made the dispatch report an error.
    EXPECT_EQ(control.client.LastError(), com::S_OK);
}

TEST(ControlDispatchTest, ConvertStartWithANullResultStartsNothing) {
    DispatchedControl control;
    const std::string target = (test::WorkDir() / "null-bret.mp4").string();
    const std::string source = (test::WorkDir() / "null-bret.avi").string();
    // The source exists but holds only zeros; with a null result nothing may start, so the state
    // stays 0 and the target is never written.
    test::WriteBytes(source, test::Bytes(64, 0));
    const ConvertParams before = control.State().Params();
    control.client.ConvertStart(source.c_str(), target.c_str(), kFalse, nullptr);
    short state = 9;
    control.client.GetConvertState(&state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(control.State().Params().rotate, before.rotate);
    EXPECT_EQ(control.State().Params().fixed, before.fixed) << "not even the record changes";
    EXPECT_FALSE(std::filesystem::exists(target));
}

// One registry setup and the main, sub and ok results it must give.
struct VersionCase {
    const char* what;
    std::function<void()> arrange;
    long main;
    long sub;
    Bool ok;
};

// Removes both trees so each case starts from an empty machine hive; it runs again at the end so
// no keys outlive the test.
void ClearVersionKeys() {
    reg::DeleteKeyTree(reg::Hive::LocalMachine, "Software\\Microsoft\\DirectX");
    reg::DeleteKeyTree(reg::Hive::LocalMachine, "Software\\Microsoft\\MediaPlayer");
}

void InstalledVersion(const std::vector<std::uint8_t>& bytes) {
    reg::Key key;
    reg::CreateKey(reg::Hive::LocalMachine, "Software\\Microsoft\\DirectX", {}, &key);
    key.SetBinary("InstalledVersion", bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void MediaPlayerKeys(std::initializer_list<const char*> versions) {
    for (const char* version : versions) {
        reg::Key key;
        reg::CreateKey(reg::Hive::LocalMachine,
                       std::string("Software\\Microsoft\\MediaPlayer\\") + version, {}, &key);
    }
}

TEST(ControlDispatchTest, PlatformVersionsAreReadFromTheMachineHive) {
    DispatchedControl control;
    // The cases expect the first four bytes to give the main version and the last four the sub
    // version, e.g. 0,0,1,2 giving 12. A four-byte value gives sub 0, while nine bytes or all
    // zeros fail.
    const std::vector<VersionCase> dx = {
        {"no DirectX key", [] {}, 0, 0, kFalse},
        {"InstalledVersion missing",
         [] {
             reg::Key key;
             reg::CreateKey(reg::Hive::LocalMachine, "Software\\Microsoft\\DirectX", {}, &key);
             key.SetString("Version", "4.08.01.0810");
         },
         0, 0, kFalse},
        {"8.1",
         [] {
             InstalledVersion({0, 0, 0, 8, 0, 0, 0, 1});
         },
         8, 1, kTrue},
        {"digits of both",
         [] {
             InstalledVersion({0, 0, 1, 2, 0, 0, 3, 4});
         },
         12, 34, kTrue},
        {"a short value",
         [] {
             InstalledVersion({0, 0, 0, 9});
         },
         9, 0, kTrue},
        {"a value longer than 8 bytes",
         [] {
             InstalledVersion({0, 0, 0, 9, 0, 0, 0, 1, 0});
         },
         0, 0, kFalse},
        {"all zero",
         [] {
             InstalledVersion({0, 0, 0, 0, 0, 0, 0, 0});
         },
         0, 0, kFalse},
    };
    for (const VersionCase& c : dx) {
        ClearVersionKeys();
        c.arrange();
        long main = -1, sub = -1;
        Bool ok = 7;
        control.client.DXVersion(&main, &sub, &ok);
        EXPECT_EQ(Summary({main, sub, ok}), Summary({c.main, c.sub, c.ok})) << c.what;
    }
    // The highest key wins, 10.0 over 9.0 and 15.9 over 15.0, and keys 16.0 and 4.9 are never
    // reported.
    const std::vector<VersionCase> wmp = {
        {"no MediaPlayer key", [] {}, 0, 0, kFalse},
        {"9.0 and 10.0",
         [] {
             MediaPlayerKeys({"9.0", "10.0"});
         },
         10, 0, kTrue},
        {"only 9.0", [] { MediaPlayerKeys({"9.0"}); }, 9, 0, kTrue},
        {"16.0 is never found", [] { MediaPlayerKeys({"16.0"}); }, 0, 0, kFalse},
        {"4.9 is never found", [] { MediaPlayerKeys({"4.9"}); }, 0, 0, kFalse},
        {"the newest sub version first",
         [] {
             MediaPlayerKeys({"15.0", "15.9", "5.0"});
         },
         15, 9, kTrue},
        {"names compare without case", [] { MediaPlayerKeys({"6.4"}); }, 6, 4, kTrue},
    };
    for (const VersionCase& c : wmp) {
        ClearVersionKeys();
        c.arrange();
        long main = -1, sub = -1;
        Bool ok = 7;
        control.client.WMPVersion(&main, &sub, &ok);
        EXPECT_EQ(Summary({main, sub, ok}), Summary({c.main, c.sub, c.ok})) << c.what;
    }
    ClearVersionKeys();
}

TEST(ControlDispatchTest, TheControlsWindowShowsItsFaceAndItsAboutBox) {
    const ui::WindowHandle host = ui::CreateOffscreenWindow(200, 100);
    ASSERT_NE(host, 0u);
    DispatchedControl control;
    com::ComPtr<com::IWindowedControl> windowed;
    ASSERT_EQ(control.dispatch.As(&windowed), com::S_OK);
    std::uintptr_t window = 0;
    // The control is placed at (20, 10) with right and bottom at 180 and 50 inside the 200 × 100
    // host.
    ASSERT_EQ(windowed->CreateControlWindow(host, 10220, 20, 10, 180, 50, true, &window),
              com::S_OK);
    EXPECT_EQ(ui::GetParent(window), host);
    std::uintptr_t again = 0;
    // A second window is refused while the first exists.
    EXPECT_EQ(windowed->CreateControlWindow(host, 1, 0, 0, 10, 10, true, &again),
              com::E_UNEXPECTED);

    ui::WindowPicture picture;
    ASSERT_TRUE(ui::ReadWindowPicture(host, &picture));
    // The face covers the control's 160 × 40 rectangle at (20, 10): white, with the name in
    // black from x = 5, y = 40 / 2 - 5 = 15 of the control, 7 rows high.
    int black = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 20 && x < 180 && y >= 10 && y < 50;
            // The top byte is masked off, so only the colour is compared.
            const std::uint32_t pixel = picture.At(x, y) & 0xFFFFFF;
            if (!inside) {
                ASSERT_EQ(pixel, 0u) << x << "," << y << " outside the control stays black";
                continue;
            }
            if (pixel == 0) {
                ++black;
                EXPECT_GE(x - 20, kControlFaceTextX) << x << "," << y;
                // The text band starts at row 15 of the control and is 7 rows high.
                EXPECT_GE(y - 10, 15) << x << "," << y;
                EXPECT_LT(y - 10, 15 + 7) << x << "," << y;
            } else {
                EXPECT_EQ(pixel, 0xFFFFFFu) << x << "," << y;
            }
        }
    }
    EXPECT_GT(black, 100) << "the name is drawn";

    ui::MessageBoxRecorder boxes;
    control.client.AboutBox();
    ASSERT_EQ(boxes.Messages().size(), 1u);
    // The box is owned by the control's window.
    EXPECT_EQ(boxes.Messages()[0].owner, window);
    EXPECT_EQ(boxes.Messages()[0].text, "Framzel Control, Version 1.0");

    // The host's window may go first; the control then has no window, and goes quietly.
    ui::DestroyWindow(host);
    std::uintptr_t none = 1;
    EXPECT_EQ(windowed->GetControlWindow(&none), com::S_OK);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(windowed->DestroyControlWindow(), com::S_FALSE);
    // The destroyed host is now an unknown parent, so the create call is refused.
    EXPECT_EQ(windowed->CreateControlWindow(host, 1, 0, 0, 10, 10, true, &again), com::E_INVALIDARG)
        << "an unknown parent";
}

TEST(ControlDispatchTest, TheFaceIsClippedToAnySize) {
    // A zero width or a negative height gives an empty buffer.
    EXPECT_TRUE(RenderControlFace(0, 10).empty());
    EXPECT_TRUE(RenderControlFace(10, -1).empty());
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {400, 9}, {3, 400}}) {
        const auto face = RenderControlFace(w, h);
        // Three bytes per pixel, with each row padded to a multiple of 4 bytes: 7 × 3 gives (21 +
        // 3) / 4 × 4 = 24 bytes a row and 72 in all; 1 × 1 gives 4.
        EXPECT_EQ(face.size(), static_cast<std::size_t>((w * 3 + 3) / 4 * 4 * h)) << w << "x" << h;
    }
}

} // namespace
} // namespace fz
