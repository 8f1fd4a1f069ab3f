/*
 * Allocates, frees and measures length-prefixed strings. Each string is one malloc block holding a
 * 32-bit length, the bytes and a trailing zero. The BSTR handed out points just past the length,
 * so SysFreeString and SysStringLen step back four bytes to reach the block start and the stored
 * length.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace fz::com {
namespace {

constexpr std::uint32_t kLargestLength = 0xFFFFFFF0u;

} // namespace

BSTR SysAllocStringLen(const char* text, std::uint32_t length) {
    if (length > kLargestLength)
        return nullptr;
    // For length 3 the block is 8 bytes: the length at offsets 0 to 3, the characters at 4 to 6
    // and the zero at 7.
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + length + 1));
    if (!block)
        return nullptr;
    std::memcpy(block, &length, sizeof length);
    char* characters = block + sizeof(std::uint32_t);
    if (text)
        std::memcpy(characters, text, length);
    else
        std::memset(characters, 0, length);
    characters[length] = '\0';
    return characters;
}

BSTR SysAllocString(const char* text) {
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    if (length > kLargestLength)
        return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(length));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(text - sizeof(std::uint32_t));
}

std::uint32_t SysStringLen(const BSTR text) {
    if (!text)
        return 0;
    std::uint32_t length = 0;
    // Copied bytewise rather than read through a cast pointer.
    std::memcpy(&length, text - sizeof(std::uint32_t), sizeof length);
    return length;
}

} // namespace fz::com
