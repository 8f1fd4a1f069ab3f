#pragma once

#include "fzctrl/play/JpegFile.h"
#include "fzctrl/play/MediaFormats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fz {

// One decoded movie frame as a 24-bit device-independent bitmap: rows bottom-up, pixels in blue,
// green, red order, each row padded to a multiple of 4 bytes (padding zero). The frame handler
// keeps one for the frames of a playback and loads each frame into it in turn: the pixel buffer
// is kept between loads and grows only for a larger picture. One thread at a time.
class CFrameImage {
public:
    // Decodes the JPEG file at `hostPath` (with DecodeJpegFile's message boxes). Returns 1
    // when decoded; 0 otherwise, and the image then keeps no pixels.
    int LoadJpeg(const std::string& hostPath);
    // The same for a JPEG picture in memory (`size` bytes, read during the call only).
    int LoadJpegData(const std::uint8_t* jpeg, std::size_t size);

    // Null until a load succeeds. The buffer holds Header().height rows of RowBytes() bytes.
    const std::uint8_t* Pixels() const { return m_loaded ? m_pixels.get() : nullptr; }
    // Size 40, the decoded width and height, 1 plane, 24 bits, image size width × height × 3.
    const BitmapInfoHeader& Header() const { return m_header; }
    std::size_t RowBytes() const { return RowBytesFor(m_header.width); }

    // ((width × 24 + 31) / 32) × 4: a 24-bit row padded to whole 32-bit words.
    static std::size_t RowBytesFor(std::int32_t width) { return DibRowBytes(width); }

private:
    // The decoder's allocator: room for a width × height picture, or null.
    static std::uint8_t* Reserve(void* self, int width, int height);
    int Loaded(bool decoded, int width, int height);

    std::unique_ptr<std::uint8_t[]> m_pixels;
    std::size_t m_capacity = 0;
    bool m_loaded = false;
    BitmapInfoHeader m_header;
};

} // namespace fz
