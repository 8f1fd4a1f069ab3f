/*
 * Names argument kinds for the type library and resolves member and parameter names for
 * GetIDsOfNames, always ignoring ASCII case. It also widens VT_I2, VT_I4 and VT_I8 values to 64
 * bits, so the argument slots can range-check them.
 */
#include "platform/com/DispatchTable.h"

#include "platform/text/AsciiCase.h"

#include <array>
#include <utility>

namespace fz::com {
namespace {

// One table serves both naming and parsing, so a kind's name and its parse always agree; its seven
// rows cover every DispatchArg.
constexpr std::array<std::pair<DispatchArg, std::string_view>, 7> kArgNames = {{
    {DispatchArg::Short, "short"},
    {DispatchArg::Long, "long"},
    {DispatchArg::Bool, "bool"},
    {DispatchArg::Text, "text"},
    {DispatchArg::ShortOut, "short*"},
    {DispatchArg::LongOut, "long*"},
    {DispatchArg::BoolOut, "bool*"},
}};

} // namespace

std::string_view DispatchArgName(DispatchArg kind) {
    for (const auto& [arg, name] : kArgNames)
        if (arg == kind)
            return name;
    // Empty only for a value outside the enum.
    return {};
}

std::optional<DispatchArg> ParseDispatchArg(std::string_view name) {
    for (const auto& [arg, text] : kArgNames)
        if (text == name)
            return arg;
    return std::nullopt;
}

const DispatchMethodInfo* FindDispatchMember(std::span<const DispatchMethodInfo> members,
                                             std::string_view name) {
    for (const DispatchMethodInfo& member : members)
        if (detail::SameTextIgnoringCase(member.name, name))
            return &member;
    return nullptr;
}

DISPID FindDispatchParameter(const DispatchMethodInfo& member, std::string_view name) {
    // A null list is read as empty, so every name then gives DISPID_UNKNOWN.
    std::string_view rest = member.parameterNames ? member.parameterNames : "";
    DISPID position = 0;
    // Counts positions across the comma-separated names. With "value,bret", "BRET" matches at 1.
    // Spaces are not trimmed, so in "value, bret" the second name is " bret".
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view parameter = rest.substr(0, comma);
        if (detail::SameTextIgnoringCase(parameter, name))
            return position;
        // The last name has no comma after it, so the loop stops once it has been checked.
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
        ++position;
    }
    return DISPID_UNKNOWN;
}

namespace detail {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

// VT_I8 values come through whole; each slot checks or narrows the range itself.
bool IntegerArgument(const VARIANT& variant, std::int64_t* value) {
    switch (variant.vt) {
    case VT_I2:
        *value = variant.iVal;
        return true;
    case VT_I4:
        *value = variant.lVal;
        return true;
    case VT_I8:
        *value = variant.llVal;
        return true;
    default:
        return false;
    }
}

} // namespace detail

} // namespace fz::com
