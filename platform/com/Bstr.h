#pragma once

#include <cstdint>
#include <string_view>

namespace fz::com {

// The dispatch interface's string: a pointer to zero-terminated text (UTF-8 bytes: the
// platform's "ANSI" strings) that also knows its length, which is stored in the four bytes
// before the first character. A null BSTR is the empty string. Every BSTR comes from
// SysAllocString / SysAllocStringLen and goes back through SysFreeString, in any library of
// the process (they share fzplatform's allocator).
//
// Ownership across a call: the caller owns the BSTR arguments it passes by value (it frees
// them after the call; the callee copies what it keeps), as on the original platform.
using BSTR = char*;

// A copy of `text` up to its zero; null for a null `text`, or when memory runs out.
BSTR SysAllocString(const char* text);
// `length` bytes of `text` (which may hold zeros), zero-terminated; with a null `text` the
// bytes are zero. Null when memory runs out or `length` is beyond 0xFFFFFFF0.
BSTR SysAllocStringLen(const char* text, std::uint32_t length);
// A null BSTR is allowed.
void SysFreeString(BSTR text);
// The stored length in bytes (not counting the terminating zero); 0 for null.
std::uint32_t SysStringLen(const BSTR text);

// The whole stored text as a view (empty for null).
inline std::string_view BstrView(const BSTR text) {
    return text ? std::string_view(text, SysStringLen(text)) : std::string_view();
}

// Owns one BSTR for a scope: the client wrapper's text arguments.
class BstrHolder {
public:
    explicit BstrHolder(std::string_view text)
        : m_text(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
    ~BstrHolder() { SysFreeString(m_text); }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

} // namespace fz::com
