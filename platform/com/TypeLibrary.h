#pragma once

#include "platform/com/DispatchTable.h"
#include "platform/com/Guid.h"
#include "platform/registry/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz::com {

// A type library here is a description in the registry that a client reads to bind by name:
// the library, its dispatch interfaces with every member's name, dispatch id and argument
// types, and its classes. Under HKEY_CLASSES_ROOT:
//
//   TypeLib\{libid}\M.m                      default: help string; "Name": the library's name
//   TypeLib\{libid}\M.m\FLAGS                default: "2" for a library of controls, else "0"
//   TypeLib\{libid}\M.m\0\linux64            default: the server library's path
//   TypeLib\{libid}\M.m\HELPDIR              default: the server library's folder
//   TypeLib\{libid}\M.m\Interface\NAME       default: help string; "IID": {iid}
//   TypeLib\{libid}\M.m\Interface\NAME\Method\MEMBER
//                                            "DISPID": the dispatch id (32-bit, two's complement)
//                                            "Arguments": argument kinds, comma-separated
//                                                 (DispatchArgName: "text,text,bool,bool*")
//                                            "Parameters": parameter names, comma-separated
//   TypeLib\{libid}\M.m\CoClass\NAME         default: help string; "CLSID": {clsid};
//                                            "Default": its interface; "Source": its events
//   Interface\{iid}                          default: the interface's name
//   Interface\{iid}\TypeLib                  default: {libid}; "Version": "M.m"
//
// The CLSID key of each class also gets "TypeLib" (default {libid}) and "Version" ("M.m"), as
// the server's class registration writes them.
struct TypeLibInterface {
    IID iid;
    const char* name = "";
    const char* helpString = "";
    std::vector<DispatchMethodInfo> methods; // empty for an event interface without events
};

struct TypeLibCoClass {
    CLSID clsid;
    const char* name = "";
    const char* helpString = "";
    const char* defaultInterface = "";
    const char* sourceInterface = "";
};

struct TypeLibDescription {
    GUID libid;
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
    const char* name = "";
    const char* helpString = "";
    bool controls = false; // FLAGS "2"
    std::vector<TypeLibInterface> interfaces;
    std::vector<TypeLibCoClass> classes;
};

// "TypeLib\{libid}" and "M.m".
std::string TypeLibKeyPath(const GUID& libid);
std::string TypeLibVersionText(const TypeLibDescription& library);

// The steps that write (remove) the description, as part of a server's registration.
void AddTypeLibRegistration(registry::Transaction& change, const TypeLibDescription& library,
                            std::string_view libraryPath);
void AddTypeLibRemoval(registry::Transaction& change, const TypeLibDescription& library);

// One member as the registry describes it.
struct RegisteredMember {
    std::string name;
    DISPID id = DISPID_UNKNOWN;
    std::vector<DispatchArg> args;
    std::vector<std::string> parameterNames;
};

struct RegisteredInterface {
    IID iid;
    std::string name;
    std::string helpString;
    std::vector<RegisteredMember> members; // in the hive's order of names
};

// Reads interface `name` (any case) of the registered library `libid` version `version`
// ("1.0"). Nothing when the library or the interface is not registered; a member whose entry
// is damaged (no DISPID, an unknown argument kind) is left out.
std::optional<RegisteredInterface>
ReadRegisteredInterface(const GUID& libid, std::string_view version, std::string_view name);

// The help string of a registered library version; nothing when it is not registered.
std::optional<std::string> RegisteredTypeLibHelp(const GUID& libid, std::string_view version);

// Binding by name from the registry: the member's dispatch id and argument kinds.
const RegisteredMember* FindRegisteredMember(const RegisteredInterface& interface,
                                             std::string_view name);

} // namespace fz::com
