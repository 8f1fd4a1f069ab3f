#pragma once

#include "platform/com/Guid.h"

#include <cstdint>

namespace fz {

// The control's identity: the names and identifiers its registration writes and its clients
// ask for.
inline constexpr com::CLSID CLSID_FramzelCtrl =
    com::MakeGuid("{EB2CDB24-0412-4800-BC12-F818C31DBE4A}");
inline constexpr const char* kFramzelProgId = "FZCTRL.FramzelCtrl.1";
inline constexpr const char* kFramzelVersionIndependentProgId = "FZCTRL.FramzelCtrl";
inline constexpr const char* kFramzelUserTypeName = "Framzel Control";
// OLEMISC_ACTIVATEWHENVISIBLE | SETCLIENTSITEFIRST | INSIDEOUT | CANTLINKINSIDE |
// RECOMPOSEONRESIZE.
inline constexpr std::uint32_t kFramzelMiscStatus = 0x20191;
static_assert(kFramzelMiscStatus == (0x1 | 0x10 | 0x80 | 0x100 | 0x20000));
// The control's own version (the only thing it persists), shown by its about box.
inline constexpr int kFramzelVersionMajor = 1;
inline constexpr int kFramzelVersionMinor = 0;

inline constexpr com::GUID LIBID_FZCTRLLib =
    com::MakeGuid("{CA46657D-4AC5-4E83-A575-7725B6F3F338}");
inline constexpr const char* kFramzelTypeLibName = "FZCTRLLib";
inline constexpr const char* kFramzelTypeLibHelp = "fzctrl ActiveX Control module";

inline constexpr com::IID DIID__DFramzel = com::MakeGuid("{4B099BD4-4CF0-4203-ABB5-7F3F87A7D663}");
inline constexpr const char* kFramzelDispatchName = "_DFramzel";
inline constexpr const char* kFramzelDispatchHelp = "Dispatch interface for Framzel Control";

inline constexpr com::IID DIID__DFramzelEvents =
    com::MakeGuid("{B1F60BAB-2B50-435F-95EB-35931B95AAB2}");
inline constexpr const char* kFramzelEventsName = "_DFramzelEvents";
inline constexpr const char* kFramzelEventsHelp = "Event interface for Framzel Control";

// The class as the type library names it.
inline constexpr const char* kFramzelCoClassName = "Framzel";

inline constexpr com::CLSID CLSID_FramzelPropPage =
    com::MakeGuid("{B062F4CA-C89F-4C62-874E-651657558F79}");
inline constexpr const char* kFramzelPropPageProgId = "FZCTRL.FramzelPropPage.1";
inline constexpr const char* kFramzelPropPageName = "Framzel Property Page";
inline constexpr const char* kFramzelPropPageCaption = "General";

} // namespace fz
