/*
 * Writes a library's description into the registry as transaction steps, and reads it back so a
 * client can bind by name. AddTypeLibRegistration lays out the version key and each interface's
 * members, storing each member's dispatch id, its comma-joined argument kinds and its parameter
 * names. It also writes the Interface\{iid} back-links and the classes; AddTypeLibRemoval deletes
 * the library key and those back-links. ReadRegisteredInterface opens one interface key, then
 * reads each member key under Method through ReadMember, which splits the text JoinArgs wrote with
 * SplitCommas. FindRegisteredMember then looks up a member by name, ignoring ASCII case.
 */
#include "platform/com/TypeLibrary.h"

#include "platform/text/AsciiCase.h"

#include <filesystem>

namespace fz::com {

namespace reg = fz::registry;

namespace {

// Joins with bare commas and no spaces: {text, bool*} gives "text,bool*". No arguments gives "",
// which SplitCommas reads back as no parts.
std::string JoinArgs(std::span<const DispatchArg> args) {
    std::string text;
    for (const DispatchArg arg : args) {
        if (!text.empty())
            text += ',';
        text += DispatchArgName(arg);
    }
    return text;
}

// Keeps empty parts between commas ("a,,b" gives "a", "", "b"). A trailing comma adds nothing
// ("a," gives only "a") because the loop stops once the rest is empty, and an empty text gives no
// parts.
std::vector<std::string> SplitCommas(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // With no comma left, find returns npos, and substr(0, npos) takes the whole rest.
        parts.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

// Two queries: the first, with a null buffer, learns the size and type so a non-string value is
// refused before any read, and the second fills a buffer of that size. The reported size includes
// one terminating character that the resize drops, so a size of 6 leaves five characters.
std::optional<std::string> StringValue(const reg::KeyValues& values, std::string_view name) {
    std::uint32_t size = 0;
    reg::ValueType type = reg::ValueType::None;
    if (values.QueryValue(name, nullptr, &size, &type) != reg::kSuccess ||
        type != reg::ValueType::String)
        return std::nullopt;
    std::string text(size, '\0');
    if (values.QueryValue(name, text.data(), &size) != reg::kSuccess)
        return std::nullopt;
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

// Reads straight into a 4-byte value and accepts it only when the type is Dword and exactly four
// bytes came back.
std::optional<std::uint32_t> DwordValue(const reg::KeyValues& values, std::string_view name) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    reg::ValueType type = reg::ValueType::None;
    if (values.QueryValue(name, &value, &size, &type) != reg::kSuccess ||
        type != reg::ValueType::Dword || size != sizeof value)
        return std::nullopt;
    return value;
}

std::string VersionPath(const GUID& libid, std::string_view version) {
    return TypeLibKeyPath(libid) + "\\" + std::string(version);
}

// Gives nothing when the key does not open, when DISPID or Arguments is missing or of the wrong
// type, or when any argument kind fails to parse; the caller then leaves the member out. A missing
// Parameters value just gives no names.
std::optional<RegisteredMember> ReadMember(const std::string& path, const std::string& name) {
    reg::Key key;
    if (reg::OpenKey(reg::Hive::ClassesRoot, path, reg::Access::Read, &key) != reg::kSuccess)
        return std::nullopt;
    const reg::KeyValues values = key.Values();
    const auto id = DwordValue(values, "DISPID");
    const auto args = StringValue(values, "Arguments");
    if (!id || !args)
        return std::nullopt;
    RegisteredMember member;
    member.name = name;
    // The id was stored as its unsigned 32-bit pattern, so the cast brings a negative id such as
    // -1 back unchanged.
    member.id = static_cast<DISPID>(*id);
    for (const std::string& kind : SplitCommas(*args)) {
        const auto arg = ParseDispatchArg(kind);
        if (!arg)
            return std::nullopt;
        member.args.push_back(*arg);
    }
    member.parameterNames = SplitCommas(StringValue(values, "Parameters").value_or(""));
    return member;
}

} // namespace

std::string TypeLibKeyPath(const GUID& libid) {
    return "TypeLib\\" + FormatGuid(libid);
}

std::string TypeLibVersionText(const TypeLibDescription& library) {
    return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

void AddTypeLibRegistration(reg::Transaction& change, const TypeLibDescription& library,
                            std::string_view libraryPath) {
    // Major 1 and minor 0 give "1.0", so root becomes TypeLib\{libid}\1.0. Only this version's key
    // is cleared; other versions under the libid stay.
    const std::string version = TypeLibVersionText(library);
    const std::string root = VersionPath(library.libid, version);
    // An earlier registration of this version may list members that are gone.
    change.DeleteKeyTree(root);
    change.SetString(root, "", library.helpString);
    change.SetString(root, "Name", library.name);
    change.SetString(root + "\\FLAGS", "", library.controls ? "2" : "0");
    change.SetString(root + "\\0\\linux64", "", libraryPath);
    // The folder of the library's path: "/opt/fz/lib.so" gives "/opt/fz".
    change.SetString(root + "\\HELPDIR", "",
                     std::filesystem::path(libraryPath).parent_path().string());
    for (const TypeLibInterface& interface : library.interfaces) {
        const std::string path = root + "\\Interface\\" + interface.name;
        change.SetString(path, "", interface.helpString);
        change.SetString(path, "IID", FormatGuid(interface.iid));
        // Created even when the interface has no methods (an event interface without events), so a
        // reader finds an empty Method key.
        change.CreateKey(path + "\\Method");
        for (const DispatchMethodInfo& method : interface.methods) {
            const std::string methodPath = path + "\\Method\\" + method.name;
            // Stored as the id's two's-complement bit pattern, so -1 becomes 0xFFFFFFFF.
            change.SetDword(methodPath, "DISPID", static_cast<std::uint32_t>(method.id));
            change.SetString(methodPath, "Arguments", JoinArgs(method.args));
            change.SetString(methodPath, "Parameters", method.parameterNames);
        }
        const std::string registered = "Interface\\" + FormatGuid(interface.iid);
        // Cleared first so that subkeys left by an earlier registration of this iid do not survive
        // next to the new back-link.
        change.DeleteKeyTree(registered);
        change.SetString(registered, "", interface.name);
        change.SetString(registered + "\\TypeLib", "", FormatGuid(library.libid));
        change.SetString(registered + "\\TypeLib", "Version", version);
    }
    for (const TypeLibCoClass& coclass : library.classes) {
        const std::string path = root + "\\CoClass\\" + coclass.name;
        change.SetString(path, "", coclass.helpString);
        change.SetString(path, "CLSID", FormatGuid(coclass.clsid));
        change.SetString(path, "Default", coclass.defaultInterface);
        change.SetString(path, "Source", coclass.sourceInterface);
    }
}

void AddTypeLibRemoval(reg::Transaction& change, const TypeLibDescription& library) {
    // Removes every registered version of the library, not just this description's version.
    change.DeleteKeyTree(TypeLibKeyPath(library.libid));
    for (const TypeLibInterface& interface : library.interfaces)
        change.DeleteKeyTree("Interface\\" + FormatGuid(interface.iid));
}

// When the version key exists but has no text default value, the answer is "" rather than nothing.
std::optional<std::string> RegisteredTypeLibHelp(const GUID& libid, std::string_view version) {
    reg::Key key;
    if (reg::OpenKey(reg::Hive::ClassesRoot, VersionPath(libid, version), reg::Access::Read,
                     &key) != reg::kSuccess)
        return std::nullopt;
    return StringValue(key.Values(), "").value_or("");
}

std::optional<RegisteredInterface>
ReadRegisteredInterface(const GUID& libid, std::string_view version, std::string_view name) {
    const std::string path = VersionPath(libid, version) + "\\Interface\\" + std::string(name);
    reg::Key key;
    if (reg::OpenKey(reg::Hive::ClassesRoot, path, reg::Access::Read, &key) != reg::kSuccess)
        return std::nullopt;
    const reg::KeyValues values = key.Values();
    // A missing or unparsable IID makes the whole interface unreadable, not just a member.
    const auto iid = ParseGuid(StringValue(values, "IID").value_or(""));
    if (!iid)
        return std::nullopt;
    RegisteredInterface interface;
    interface.iid = *iid;
    interface.name = std::string(name);
    interface.helpString = StringValue(values, "").value_or("");
    reg::Key methods;
    // Without a Method key the interface is still returned, with no members.
    if (reg::OpenKey(reg::Hive::ClassesRoot, path + "\\Method", reg::Access::Read, &methods) ==
        reg::kSuccess) {
        for (const std::string& member : methods.SubKeyNames())
            if (auto read = ReadMember(path + "\\Method\\" + member, member))
                interface.members.push_back(std::move(*read));
    }
    return interface;
}

// A linear scan that returns the first case-insensitive match. The pointer points into
// interface.members and stays valid only while that vector is unchanged.
const RegisteredMember* FindRegisteredMember(const RegisteredInterface& interface,
                                             std::string_view name) {
    for (const RegisteredMember& member : interface.members)
        if (EqualsIgnoringAsciiCase(member.name, name))
            return &member;
    return nullptr;
}

} // namespace fz::com
