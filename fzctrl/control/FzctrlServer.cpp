// libfzctrl: the control's in-process server. It serves the control class and its property
// page; registering it writes the type library FZCTRLLib first (SELFREG_E_TYPELIB when that
// fails), then the two classes with the control's program identifier, type library, version,
// control mark and miscellaneous status (SELFREG_E_CLASS). Under HKEY_CLASSES_ROOT, besides
// the type library's keys (platform/com/TypeLibrary.h):
//
//   CLSID\{control}                  default "Framzel Control"
//          \InprocServer32           the library; "ThreadingModel" "Apartment"
//          \ProgID                   "FZCTRL.FramzelCtrl.1"
//          \Control                  (present: the class is a control)
//          \MiscStatus               "0", and \1 "131473" (0x20191)
//          \TypeLib                  "{CA46657D-4AC5-4E83-A575-7725B6F3F338}"
//          \Version                  "1.0"
//   FZCTRL.FramzelCtrl.1             default "Framzel Control"; \CLSID the control's class
//   CLSID\{page}                     default "Framzel Property Page"; \InprocServer32;
//                                    \ProgID "FZCTRL.FramzelPropPage.1"
//   FZCTRL.FramzelPropPage.1         default "Framzel Property Page"; \CLSID the page's class

#include "fzctrl/control/CFramzelControl.h"
#include "fzctrl/control/CFramzelPropPage.h"
#include "fzctrl/control/FramzelDispatchTable.h"
#include "fzctrl/control/FramzelIdentity.h"
#include "platform/com/ServerModule.h"
#include "platform/com/TypeLibrary.h"

#include <array>
#include <string>

namespace {

using namespace fz;
namespace reg = fz::registry;

constexpr std::array kFzctrlClasses = {
    com::ServerClassOf<CFramzelControl>(CLSID_FramzelCtrl, kFramzelUserTypeName,
                                        com::ThreadingModel::Apartment),
    com::ServerClassOf<CFramzelPropPage>(CLSID_FramzelPropPage, kFramzelPropPageName,
                                         com::ThreadingModel::Apartment),
};

std::string VersionText() {
    return std::to_string(kFramzelVersionMajor) + "." + std::to_string(kFramzelVersionMinor);
}

void AddProgId(reg::Transaction& change, const char* progId, const char* name,
               const com::CLSID& clsid) {
    change.DeleteKeyTree(progId);
    change.SetString(progId, "", name);
    change.SetString(std::string(progId) + "\\CLSID", "", com::FormatGuid(clsid));
    change.SetString(com::ClassKeyPath(clsid) + "\\ProgID", "", progId);
}

com::HRESULT RegisterFzctrl(const std::string& library) {
    if (library.empty())
        return com::SELFREG_E_TYPELIB;
    const com::TypeLibDescription typeLibrary = FramzelTypeLibrary();
    reg::Transaction types(reg::Hive::ClassesRoot);
    com::AddTypeLibRegistration(types, typeLibrary, library);
    if (types.Commit() != reg::kSuccess)
        return com::SELFREG_E_TYPELIB;

    reg::Transaction classes(reg::Hive::ClassesRoot);
    for (const com::ServerClass& entry : kFzctrlClasses)
        com::AddInprocServerRegistration(classes, entry.clsid, entry.friendlyName, library,
                                         entry.threadingModel);
    const std::string control = com::ClassKeyPath(CLSID_FramzelCtrl);
    AddProgId(classes, kFramzelProgId, kFramzelUserTypeName, CLSID_FramzelCtrl);
    classes.CreateKey(control + "\\Control");
    classes.SetString(control + "\\MiscStatus", "", "0");
    classes.SetString(control + "\\MiscStatus\\1", "", std::to_string(kFramzelMiscStatus));
    classes.SetString(control + "\\TypeLib", "", com::FormatGuid(LIBID_FZCTRLLib));
    classes.SetString(control + "\\Version", "", VersionText());
    AddProgId(classes, kFramzelPropPageProgId, kFramzelPropPageName, CLSID_FramzelPropPage);
    return classes.Commit() == reg::kSuccess ? com::S_OK : com::SELFREG_E_CLASS;
}

com::HRESULT UnregisterFzctrl() {
    reg::Transaction types(reg::Hive::ClassesRoot);
    com::AddTypeLibRemoval(types, FramzelTypeLibrary());
    if (types.Commit() != reg::kSuccess)
        return com::SELFREG_E_TYPELIB;
    reg::Transaction classes(reg::Hive::ClassesRoot);
    for (const com::ServerClass& entry : kFzctrlClasses)
        com::AddInprocServerRemoval(classes, entry.clsid);
    classes.DeleteKeyTree(kFramzelProgId);
    classes.DeleteKeyTree(kFramzelPropPageProgId);
    return classes.Commit() == reg::kSuccess ? com::S_OK : com::SELFREG_E_CLASS;
}

} // namespace

FZ_COM_SERVER_CLASS_EXPORTS(kFzctrlClasses)

extern "C" FZ_COM_EXPORT fz::com::HRESULT DllRegisterServer() {
    return RegisterFzctrl(
        fz::com::ServerPathForRegistration(reinterpret_cast<const void*>(&fz::com::ThisModule)));
}

extern "C" FZ_COM_EXPORT fz::com::HRESULT DllUnregisterServer() {
    return UnregisterFzctrl();
}
