#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fz {

// Counts the complete JPEG images in a frame file held in memory: the scan looks for a start
// marker (FF D8), then, from two bytes after it, for an end marker (FF D9); each pair found is
// one image running from the FF D8 through the FF D9, and the search for the next start goes on
// after the end. A start without an end before the end of the data is not counted and ends the
// scan. Only byte pairs wholly inside the `length` bytes are examined.
//
// `largest` (when given) receives the length of the longest image counted + 2, or 0. Returns
// the count. The movie writer calls it on the mapped frame file; any thread, no allocation.
// `passed` (when given) is called with the scan's position each time it has moved on by
// kCountImagesProgressStep bytes or more: nothing before that position is read again.
inline constexpr std::size_t kCountImagesProgressStep = 8u << 20;
std::uint32_t CountImages(const std::uint8_t* memory, std::size_t length, std::uint32_t* largest,
                          const std::function<void(std::size_t)>& passed = {});

} // namespace fz
