// The control's in-process server as clients meet it: its registration (every key of the
// identity, the type library, removal, the refusal of an unwritable store), fzregsvr from the
// command line, and two controls created by class identifier in one process.
#include "framzel/client/CFramzel.h"
#include "fzctrl/control/CFramzelPropPage.h"
#include "fzctrl/control/ConvertParams.h"
#include "fzctrl/control/FramzelIdentity.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ServerModule.h"
#include "platform/com/TypeLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/time/TickCount.h"
#include "platform/ui/WindowMessages.h"
#include "platform/ui/WindowPicture.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/fixtures/JpegFixture.h"
#include "tests/support/fixtures/MovieFixture.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace fz {
namespace {

namespace fs = std::filesystem;
namespace reg = fz::registry;

// Path of the built control library: CallServer loads it with dlopen, and the first test compares
// it with the registered InprocServer32 path.
const std::string kControlServer = FZ_CONTROL_SERVER_PATH;

// Reads a string value under the classes root, or the default value when name is empty. Absence is
// reported as the markers "<no key>" or "<no value>", so tests can assert it. The terminator
// counted in size is dropped: "1.0" comes back with size 4 and yields three characters.
std::string Value(const std::string& path, const char* name = "") {
    reg::Key key;
    if (reg::OpenKey(reg::Hive::ClassesRoot, path, reg::Access::Read, &key) != reg::kSuccess)
        return "<no key>";
    char text[4096];
    std::uint32_t size = sizeof text;
    if (key.QueryValue(name, text, &size) != reg::kSuccess)
        return "<no value>";
    return std::string(text, size > 0 ? size - 1 : 0);
}

// Calls an exported self-registration entry of the control library inside this process. A library
// that does not load maps to CO_E_DLLNOTFOUND, and a missing export maps to CO_E_ERRORINDLL.
com::HRESULT CallServer(const char* entry) {
    void* library = dlopen(kControlServer.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return com::CO_E_DLLNOTFOUND;
    auto function = reinterpret_cast<com::DllRegisterServerFunction>(dlsym(library, entry));
    // The library stays loaded, as the COM runtime keeps it.
    return function ? function() : com::CO_E_ERRORINDLL;
}

// Runs the build's fzregsvr with arguments the caller has already shell-quoted, with leak
// detection off for the child and all output discarded. Returns the tool's exit code, or -1 when
// it did not exit normally, for example when a signal killed it.
int RunRegSvr(const std::string& arguments) {
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 '" FZ_REGSVR_PATH "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Key paths under the classes root for the two classes and for the version 1.0 subkey of the type
// library.
const std::string kControlKey = com::ClassKeyPath(CLSID_FramzelCtrl);
const std::string kPageKey = com::ClassKeyPath(CLSID_FramzelPropPage);
const std::string kTypeLibKey = com::TypeLibKeyPath(LIBID_FZCTRLLib) + "\\1.0";

// Registers in-process and checks each key and value written. It then reads the type library back
// as a client would and creates both classes. Finally it unregisters, checks that every key is
// gone, and checks that a control made earlier keeps working.
TEST(ControlServerTest, RegistrationWritesTheIdentityAndUnregistrationRemovesIt) {
    ASSERT_EQ(CallServer("DllRegisterServer"), com::S_OK);

    EXPECT_EQ(Value(kControlKey), "Framzel Control");
    EXPECT_EQ(fs::canonical(Value(kControlKey + "\\InprocServer32")),
              fs::canonical(kControlServer));
    EXPECT_EQ(Value(kControlKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(Value(kControlKey + "\\ProgID"), "FZCTRL.FramzelCtrl.1");
    // Control is a key without a default value, so Value finds the key and reports "<no value>".
    // Getting "<no key>" would mean the marker key was not written.
    EXPECT_EQ(Value(kControlKey + "\\Control"), "<no value>") << "the key marks a control";
    // MiscStatus is stored as a decimal string, so the expected number is formatted with to_string
    // before comparing.
    EXPECT_EQ(Value(kControlKey + "\\MiscStatus\\1"), std::to_string(0x20191));
    EXPECT_EQ(Value(kControlKey + "\\TypeLib"), "{CA46657D-4AC5-4E83-A575-7725B6F3F338}");
    EXPECT_EQ(Value(kControlKey + "\\Version"), "1.0");
    EXPECT_EQ(Value("FZCTRL.FramzelCtrl.1\\CLSID"), "{EB2CDB24-0412-4800-BC12-F818C31DBE4A}");
    EXPECT_EQ(Value(kPageKey + "\\ProgID"), "FZCTRL.FramzelPropPage.1");
    EXPECT_EQ(Value("FZCTRL.FramzelPropPage.1\\CLSID"), "{B062F4CA-C89F-4C62-874E-651657558F79}");
    EXPECT_EQ(Value(kTypeLibKey), "fzctrl ActiveX Control module");
    EXPECT_EQ(Value(kTypeLibKey, "Name"), "FZCTRLLib");
    EXPECT_EQ(Value(kTypeLibKey + "\\CoClass\\Framzel"), "Framzel Control");
    EXPECT_EQ(Value(kTypeLibKey + "\\CoClass\\Framzel", "CLSID"),
              "{EB2CDB24-0412-4800-BC12-F818C31DBE4A}");
    EXPECT_EQ(Value("Interface\\{B1F60BAB-2B50-435F-95EB-35931B95AAB2}"), "_DFramzelEvents");

    // A client binds by name from the registered description.
    const auto dispatch = com::ReadRegisteredInterface(LIBID_FZCTRLLib, "1.0", "_DFramzel");
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(dispatch->iid, DIID__DFramzel);
    EXPECT_EQ(dispatch->helpString, "Dispatch interface for Framzel Control");
    // The member count catches added or lost members. The table below checks only a sample of them
    // by name, dispatch id and argument kinds.
    EXPECT_EQ(dispatch->members.size(), 33u);
    struct Expected {
        const char* name;
        com::DISPID id;
        const char* args;
    };
    // Each args string joins DispatchArgName of every argument with commas, so an empty string
    // means the member takes no arguments.
    for (const Expected& e :
         {Expected{"convertgettotletime", 1, "long*"},
          Expected{"ConvertStart", 8, "text,text,bool,bool*"},
          Expected{"SetPreviewWindow", 9, "long,long,long,long,long"},
          Expected{"GetConvertState", 19, "short*"}, Expected{"SetPreviewRotate", 24, "bool,bool*"},
          Expected{"GetVolume", 26, "long*,bool*"}, Expected{"SetEQ", 28, "short"},
          Expected{"CutOffWideScreen", 32, "bool,long,long"}, Expected{"ABOUTBOX", -552, ""}}) {
        const com::RegisteredMember* member = com::FindRegisteredMember(*dispatch, e.name);
        ASSERT_NE(member, nullptr) << e.name;
        EXPECT_EQ(member->id, e.id) << e.name;
        std::string args;
        for (const com::DispatchArg arg : member->args)
            args += (args.empty() ? "" : ",") + std::string(com::DispatchArgName(arg));
        EXPECT_EQ(args, e.args) << e.name;
    }
    const auto events = com::ReadRegisteredInterface(LIBID_FZCTRLLib, "1.0", "_DFramzelEvents");
    ASSERT_TRUE(events);
    EXPECT_EQ(events->helpString, "Event interface for Framzel Control");
    // The event interface is registered with a help string but no members.
    EXPECT_TRUE(events->members.empty());

    // Both classes can be made.
    CFramzel control;
    // Create finds the control by class identifier through the registration just written.
    // LastError is formatted into the message if creation fails.
    ASSERT_TRUE(control.Create(0, 0)) << com::FormatResult(control.LastError());
    com::ComPtr<IFramzelPropertyPage> page;
    ASSERT_EQ(
        com::CoCreateInstance(CLSID_FramzelPropPage, nullptr, com::CLSCTX_INPROC_SERVER, &page),
        com::S_OK);
    const char* caption = nullptr;
    EXPECT_EQ(page->GetPageCaption(&caption), com::S_OK);
    EXPECT_STREQ(caption, "General");

    // After unregistration, every key written above must be gone, including both interface keys
    // and the whole type library key.
    ASSERT_EQ(CallServer("DllUnregisterServer"), com::S_OK);
    for (const std::string& key :
         {kControlKey, kPageKey, std::string("FZCTRL.FramzelCtrl.1"),
          std::string("FZCTRL.FramzelPropPage.1"), com::TypeLibKeyPath(LIBID_FZCTRLLib),
          "Interface\\" + com::FormatGuid(DIID__DFramzel),
          "Interface\\" + com::FormatGuid(DIID__DFramzelEvents)})
        EXPECT_EQ(Value(key), "<no key>") << key;
    // A wrapper created now fails with REGDB_E_CLASSNOTREG, and its calls do nothing: value keeps
    // the 5 it held before.
    CFramzel late;
    EXPECT_FALSE(late.Create(0, 0));
    EXPECT_EQ(late.LastError(), com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(late.IsCreated());
    long value = 5;
    late.ConvertGetTotleTime(&value);
    EXPECT_EQ(value, 5) << "an uncreated wrapper leaves its out-parameters";
    // The control created before unregistration stays loaded and still answers, so PlayStop
    // reports success through stopped.
    EXPECT_EQ(control.LastError(), com::S_OK) << "a control made before stays usable";
    Bool stopped = kFalse;
    control.PlayStop(&stopped);
    EXPECT_EQ(stopped, kTrue);
}

// Points the settings store at a folder under a regular file, so the store cannot be created.
// Registration and unregistration must then both fail with SELFREG_E_TYPELIB.
TEST(ControlServerTest, AStoreThatCannotBeWrittenFailsAtTheTypeLibrary) {
    const std::string saved = std::getenv("FRAMZEL_REGISTRY_DIR");
    const fs::path blocker = test::WorkDir() / "not-a-folder";
    test::WriteFile(blocker, "x");
    setenv("FRAMZEL_REGISTRY_DIR", (blocker / "hives").c_str(), 1);
    EXPECT_EQ(CallServer("DllRegisterServer"), com::SELFREG_E_TYPELIB);
    EXPECT_EQ(CallServer("DllUnregisterServer"), com::SELFREG_E_TYPELIB);
    // Restores the previous store so later tests in this process find their registrations.
    setenv("FRAMZEL_REGISTRY_DIR", saved.c_str(), 1);
}

// Registers and then removes the control through the command-line tool, with -u for removal. Each
// run must exit with 0, and creation by class identifier must succeed or fail to match.
TEST(ControlServerTest, FzregsvrRegistersAndUnregistersTheControl) {
    ASSERT_EQ(RunRegSvr("'" + kControlServer + "'"), 0);
    EXPECT_EQ(Value(kControlKey + "\\ProgID"), "FZCTRL.FramzelCtrl.1");
    EXPECT_EQ(Value(kTypeLibKey), "fzctrl ActiveX Control module");
    CFramzel control;
    EXPECT_TRUE(control.Create(0, 0));
    ASSERT_EQ(RunRegSvr("-u '" + kControlServer + "'"), 0);
    EXPECT_EQ(Value(kControlKey), "<no key>");
    EXPECT_EQ(Value(kTypeLibKey), "<no key>");
    CFramzel late;
    EXPECT_FALSE(late.Create(0, 0));
    EXPECT_EQ(late.LastError(), com::REGDB_E_CLASSNOTREG);
}

// Writes a 64 x 48 movie of ten JPEG frames in the work folder. Its 3 s of sound let the playback
// check below expect a total time above 2000 ms.
std::string PlayableMovie() {
    test::KqffAdpcmMovie movie;
    movie.width = 64;
    movie.height = 48;
    movie.adpcm = test::NoiseBytes(12000); // 3 s of 8000 Hz mono at 4 bits
    for (int i = 0; i < 10; ++i)
        movie.frames.push_back(test::MakeJpeg(64, 48, test::FrameColour(i)));
    const auto path = test::WorkDir() / "two-controls.kqf";
    test::WriteBytes(path, test::BuildKqffAdpcm(movie));
    return path.string();
}

// Makes two controls in one host window: distinct, hidden child windows that share one settings
// store. A fast conversion in one of them must not disturb playback in the other, which runs to
// the movie's end.
TEST(ControlServerTest, TwoControlsConvertAndPlayIndependentlyAndShareTheSettings) {
    // A conversion needs the media server and the filter library registered alongside the control.
    for (const char* server : {FZ_MEDIA_SERVER_PATH, FZ_DSP_SERVER_PATH})
        ASSERT_EQ(RunRegSvr(std::string("'") + server + "'"), 0) << server;
    ASSERT_EQ(RunRegSvr("'" + kControlServer + "'"), 0);
    const auto clip = test::GeneratedClip(mediagen::ClipKind::AviMpeg4Mp3);
    ASSERT_FALSE(clip.empty());
    const fs::path dir = test::FreshWorkDir("two-controls");
    fs::create_directories(dir / "temp");

    const ui::WindowHandle host = ui::CreateOffscreenWindow(320, 240);
    CFramzel first;
    CFramzel batch;
    ASSERT_TRUE(first.Create(host, 10220, ui::Rect{0, 0, 320, 240}));
    ASSERT_TRUE(batch.Create(host, 10221, ui::Rect{0, 0, 320, 240}));
    EXPECT_NE(first.ControlWindow(), batch.ControlWindow());
    EXPECT_EQ(ui::GetParent(first.ControlWindow()), host);
    EXPECT_FALSE(ui::IsWindowVisible(first.ControlWindow())) << "the program's controls are hidden";

    // One settings store: what one control writes, the other reads.
    Bool ok = kFalse;
    // The key is written in lower case and read back in upper case, so the test relies on key
    // names matching without regard to case.
    first.SetRegKeyValue("audio_eq", 6, &ok);
    ASSERT_EQ(ok, kTrue);
    long eq = 0;
    batch.GetRegKeyValue("AUDIO_EQ", &eq, &ok);
    EXPECT_EQ(eq, 6);

    // The first control plays a movie into the host's window while the batch control converts.
    const std::string movie = PlayableMovie();
    first.SetPreviewWindow(static_cast<long>(host), 0, 0, 320, 240);
    first.PlayStart(movie.c_str(), &ok);
    ASSERT_EQ(ok, kTrue);
    // Start of the 5000 ms budget for the playback loop below.
    const std::uint32_t started = time::GetTickCount();

    ConvertParams params{};
    // Starts from the control's current configuration and changes only the frame size and the
    // temporary folder. snprintf truncates a long path to the field and keeps it terminated.
    batch.GetConfig(reinterpret_cast<long>(&params), &ok);
    params.width = 176;
    params.height = 144;
    const std::string temp = (dir / "temp").string();
    std::snprintf(params.temp_path, sizeof params.temp_path, "%s", temp.c_str());
    batch.ConvertSetParam(reinterpret_cast<long>(&params));
    const std::string target = (dir / "batch.mp4").string();
    Bool converted = kFalse;
    // kTrue selects the fast mode. The target's size is checked right after the call, so the
    // conversion has finished when the call returns.
    batch.ConvertStart(clip.c_str(), target.c_str(), kTrue, &converted);
    EXPECT_EQ(converted, kTrue);
    EXPECT_GT(fs::file_size(target), 1000u);

    Bool playing = kFalse;
    first.IsPlaying(&playing);
    EXPECT_EQ(playing, kTrue) << "the conversion of the other control left the player alone";
    long total = 0;
    batch.PlayTotleTime(&total);
    EXPECT_EQ(total, 0) << "the batch control plays nothing";
    long converting = -1;
    first.ConvertGetTotleTime(&converting);
    EXPECT_EQ(converting, 0) << "the first control converted nothing";
    short state = 9;
    first.GetConvertState(&state);
    EXPECT_EQ(state, 0);

    long current = 0;
    // Pumps messages so the player advances. The loop stops once the position is within 100 ms of
    // the total, or after 5000 ms: with a total of 3000 it ends at a current time of 2900. The
    // unsigned subtraction keeps the elapsed time right across a tick-count wrap.
    while (time::GetTickCount() - started < 5000) {
        ui::PumpMessages();
        first.PlayCurrentTime(&current);
        first.PlayTotleTime(&total);
        if (total > 0 && current + 100 >= total)
            break;
        ui::WaitMessage(50);
    }
    EXPECT_GT(total, 2000);
    EXPECT_GE(current + 100, total) << "the movie played to its end";
    ui::WindowPicture picture;
    // The window picture counts draws into the host, so a positive count shows that playback
    // rendered into the window given by SetPreviewWindow.
    ASSERT_TRUE(ui::ReadWindowPicture(host, &picture));
    EXPECT_GT(picture.drawCount, 0u) << "the player drew into the host's window";
    first.PlayStop(&ok);
    first.IsPlaying(&playing);
    EXPECT_EQ(playing, kFalse);
    // The host window is destroyed only after the player has stopped drawing into it.
    ui::DestroyWindow(host);
}

} // namespace
} // namespace fz
