/*
 * Binds each member of _DFramzel to a CFramzelCtrl method in one constant table, giving its name,
 * DISPID, parameter names and, for some members, the rule that a null out-parameter skips the
 * call. FramzelDispatchTable hands that table out for dispatching calls. FramzelTypeLibrary copies
 * each entry's info into the type library description in table order, so the names and ids a
 * client finds in the registered library are the ones Invoke serves.
 */
#include "fzctrl/control/FramzelDispatchTable.h"

#include "fzctrl/control/FramzelIdentity.h"

#include <array>

namespace fz {
namespace {

using com::DispatchMember;
using com::NullOut;
using C = CFramzelCtrl;

// Marks a member that is not called at all when its out-parameter is null; members without the
// mark, such as ConvertStop and PlayStop, still run and only skip the write.
constexpr NullOut kSkip = NullOut::SkipsCall;

// The numbers are the DISPIDs that clients bind to: 1 to 32 plus the standard about-box id. Each
// string lists parameter names, comma-separated, in the method's order, and AboutBox has none.
constexpr std::array kFramzelMembers = {
    DispatchMember<&C::ConvertGetTotleTime>("ConvertGetTotleTime", 1, "value", kSkip),
    DispatchMember<&C::ConvertGetCurrentTime>("ConvertGetCurrentTime", 2, "value", kSkip),
    DispatchMember<&C::ConvertPause>("ConvertPause", 3, "value", kSkip),
    DispatchMember<&C::ConvertRun>("ConvertRun", 4, "value", kSkip),
    DispatchMember<&C::CanConvertSeeking>("CanConvertSeeking", 5, "value", kSkip),
    DispatchMember<&C::ConvertSetPosition>("ConvertSetPosition", 6, "value"),
    DispatchMember<&C::ConvertSetParam>("ConvertSetParam", 7, "value"),
    DispatchMember<&C::ConvertStart>("ConvertStart", 8, "srcfile,dstfile,bfast,bret", kSkip),
    DispatchMember<&C::SetPreviewWindow>("SetPreviewWindow", 9, "hwnd,left,top,right,bottom"),
    DispatchMember<&C::ConvertStop>("ConvertStop", 10, "value"),
    DispatchMember<&C::ConvertRecord>("ConvertRecord", 11, "value", kSkip),
    DispatchMember<&C::SetTempPath>("SetTempPath", 12, "value"),
    DispatchMember<&C::PlayStart>("PlayStart", 13, "file,bret", kSkip),
    DispatchMember<&C::PlayStop>("PlayStop", 14, "value"),
    DispatchMember<&C::GetFormat>("GetFormat", 15, "file,width,height,samplerate,channels,bret"),
    DispatchMember<&C::PlayTotleTime>("PlayTotleTime", 16, "value", kSkip),
    DispatchMember<&C::PlayCurrentTime>("PlayCurrentTime", 17, "value", kSkip),
    DispatchMember<&C::IsPlaying>("IsPlaying", 18, "value", kSkip),
    DispatchMember<&C::GetConvertState>("GetConvertState", 19, "value", kSkip),
    DispatchMember<&C::GetConfig>("GetConfig", 20, "value,bret"),
    DispatchMember<&C::SetConfig>("SetConfig", 21, "value,bret"),
    DispatchMember<&C::DXVersion>("DXVersion", 22, "mainversion,subversion,bret"),
    DispatchMember<&C::WMPVersion>("WMPVersion", 23, "mainversion,subversion,bret"),
    DispatchMember<&C::SetPreviewRotate>("SetPreviewRotate", 24, "rotate,bret"),
    DispatchMember<&C::GetVolumeRange>("GetVolumeRange", 25, "max,min,bret"),
    DispatchMember<&C::GetVolume>("GetVolume", 26, "value,bret"),
    DispatchMember<&C::SetVolume>("SetVolume", 27, "value,bret"),
    DispatchMember<&C::SetEQ>("SetEQ", 28, "value"),
    DispatchMember<&C::SetVCut>("SetVCut", 29, "value"),
    DispatchMember<&C::GetRegKeyValue>("GetRegKeyValue", 30, "key,value,bret"),
    DispatchMember<&C::SetRegKeyValue>("SetRegKeyValue", 31, "key,value,bret"),
    DispatchMember<&C::CutOffWideScreen>("CutOffWideScreen", 32, "value,top,bottom"),
    DispatchMember<&C::AboutBox>("AboutBox", com::DISPID_ABOUTBOX, ""),
};
// Holds the table at the 33 members the header promises; adding a member means raising this count.
static_assert(kFramzelMembers.size() == 33);

} // namespace

std::span<const com::DispatchEntry<CFramzelCtrl>> FramzelDispatchTable() {
    return kFramzelMembers;
}

com::TypeLibDescription FramzelTypeLibrary() {
    com::TypeLibDescription library;
    library.libid = LIBID_FZCTRLLib;
    library.majorVersion = 1;
    library.minorVersion = 0;
    library.name = kFramzelTypeLibName;
    library.helpString = kFramzelTypeLibHelp;
    library.controls = true;
    // The interface starts with no methods; the loop below adds one for each table entry.
    com::TypeLibInterface dispatch{DIID__DFramzel, kFramzelDispatchName, kFramzelDispatchHelp, {}};
    for (const auto& entry : kFramzelMembers)
        dispatch.methods.push_back(entry.info);
    library.interfaces.push_back(std::move(dispatch));
    // The event interface is described with no members.
    library.interfaces.push_back(
        com::TypeLibInterface{DIID__DFramzelEvents, kFramzelEventsName, kFramzelEventsHelp, {}});
    // Describes the class Framzel, linked by name to the dispatch interface and the event
    // interface described above.
    library.classes.push_back(com::TypeLibCoClass{CLSID_FramzelCtrl, kFramzelCoClassName,
                                                  kFramzelUserTypeName, kFramzelDispatchName,
                                                  kFramzelEventsName});
    return library;
}

} // namespace fz
