/*
 * Turns result codes into text for messages. ResultName looks a code up in a fixed table of the
 * general, class, registry, dispatch and type-library codes known here. FormatResult always prints
 * the code as eight hexadecimal digits and adds the name in parentheses when the table has one.
 */
#include "platform/com/HResult.h"

#include "platform/com/IDispatch.h"

#include <cstdio>

namespace fz::com {

std::string_view ResultName(HRESULT result) {
    struct Named {
        HRESULT code;
        std::string_view name;
    };
    // Searched front to back, so if two names shared a code, the first row's name would win.
    static constexpr Named kNames[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_ABORT, "E_ABORT"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_ACCESSDENIED, "E_ACCESSDENIED"},
        {E_HANDLE, "E_HANDLE"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_READREGDB, "REGDB_E_READREGDB"},
        {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
        {REGDB_E_KEYMISSING, "REGDB_E_KEYMISSING"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {REGDB_E_IIDNOTREG, "REGDB_E_IIDNOTREG"},
        {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
        {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
        {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"},
        {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
        {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS"},
        {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
        {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
        {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
        {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
        {TYPE_E_REGISTRYACCESS, "TYPE_E_REGISTRYACCESS"},
        {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED"},
    };
    for (const Named& named : kNames)
        if (named.code == result)
            return named.name;
    // The empty view marks a code that is not in the table, which FormatResult tests for.
    return {};
}

std::string FormatResult(HRESULT result) {
    // Holds "0x", eight digits and the terminating zero, with room to spare.
    char number[16];
    // The unsigned cast prints a failure code as its 32-bit pattern instead of a negative number.
    std::snprintf(number, sizeof number, "0x%08X", static_cast<std::uint32_t>(result));
    const std::string_view name = ResultName(result);
    if (name.empty())
        return number;
    // DISP_E_TYPEMISMATCH, for example, becomes "0x80020005 (DISP_E_TYPEMISMATCH)".
    return std::string(number) + " (" + std::string(name) + ")";
}

} // namespace fz::com
