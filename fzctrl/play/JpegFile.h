#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fz {

// A JPEG picture decoded to RGB: rows top-down, 3 bytes per pixel, no padding.
struct DecodedJpeg {
    std::unique_ptr<std::uint8_t[]> rgb; // null on failure
    int width = 0;
    int height = 0;
};

// The largest picture a decode accepts (bytes of RGB output); a larger one fails as if memory
// had run out: quietly.
inline constexpr std::uint64_t kMaxDecodedJpegBytes = 256ull << 20;

// Decodes the JPEG file at `hostPath` with libjpeg at full size and default settings. Colour
// pictures come out as RGB; a grayscale picture has each value written three times.
//
// Messages go to the platform's message boxes: a fatal library error shows its text in a box
// captioned "JPEG Fatal Error" (no owner, stop icon) and the decode fails; the first warning of
// a decode (damage the library steps over) shows in a box captioned "JPEG Error" owned by the
// active window, and the decode goes on. A file that cannot be opened fails without a box. Runs
// on any thread; the box waits on that thread until the host answers.
DecodedJpeg DecodeJpegFile(const std::string& hostPath);

// Reads only the header of the JPEG file at `hostPath`: width and height, true on success. The
// same message boxes as DecodeJpegFile.
bool ReadJpegSize(const std::string& hostPath, int& width, int& height);

// Where a DIB decode puts the picture. Called once per decode, when the output size is known,
// with the picture's width and height; returns a buffer of at least DibRowBytes(width) × height
// bytes that stays valid until the decode returns, or null to give the decode up quietly (as
// when memory runs out). It must not throw. `context` is the caller's.
using DibAllocator = std::uint8_t* (*)(void* context, int width, int height);

// ((width × 24 + 31) / 32) × 4: a 24-bit row padded to whole 32-bit words.
inline std::size_t DibRowBytes(int width) {
    return (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
}

// Decodes a JPEG picture straight into a 24-bit device-independent bitmap: rows bottom-up,
// blue, green, red, each row padded to 4 bytes with zeros. The pixels are exactly those of
// DecodeJpegFile with red and blue exchanged and the rows reversed: colour and grayscale
// pictures are converted by the library itself while it decodes; pictures in other colour
// spaces go through the same per-line rule as DecodeJpegFile (three components copied, one
// component written three times, anything else black). The same message boxes and limits as
// DecodeJpegFile. On success `width` and `height` are the picture's and the buffer from
// `allocate` holds it.
//
// From memory: `bytes` (`size` bytes, the caller's) are read during the call only.
bool DecodeJpegToDib(const std::uint8_t* bytes, std::size_t size, DibAllocator allocate,
                     void* context, int& width, int& height);
// From the file at `hostPath`; a file that cannot be opened fails without a box.
bool DecodeJpegFileToDib(const std::string& hostPath, DibAllocator allocate, void* context,
                         int& width, int& height);

} // namespace fz
