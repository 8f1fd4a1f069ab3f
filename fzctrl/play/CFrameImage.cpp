/*
 * Decodes a JPEG, from a host file or from memory, into this image's reusable bottom-up DIB
 * buffer. Both loaders clear the loaded flag, give the decoder Reserve with this image as its
 * context, and finish in Loaded, which records the outcome and builds the header.
 */
#include "fzctrl/play/CFrameImage.h"

#include <new>

namespace fz {

std::uint8_t* CFrameImage::Reserve(void* self, int width, int height) {
    auto& image = *static_cast<CFrameImage*>(self);
    const std::size_t bytes = RowBytesFor(width) * static_cast<std::size_t>(height);
    // A picture that fits reuses the buffer. For example, width 3 and height 2 need 12 × 2 = 24
    // bytes.
    if (bytes > image.m_capacity) {
        // The old buffer is freed before the new one is allocated, so a failed allocation leaves
        // no buffer and a capacity of 0.
        image.m_pixels.reset();
        image.m_capacity = 0;
        image.m_pixels.reset(new (std::nothrow) std::uint8_t[bytes]);
        if (!image.m_pixels)
            return nullptr;
        image.m_capacity = bytes;
    }
    return image.m_pixels.get();
}

int CFrameImage::Loaded(bool decoded, int width, int height) {
    m_loaded = decoded;
    m_header = decoded ? MakeMoviePictureFormat(width, height) : BitmapInfoHeader{};
    return decoded ? 1 : 0;
}

int CFrameImage::LoadJpeg(const std::string& hostPath) {
    m_loaded = false;
    int width = 0;
    int height = 0;
    const bool decoded = DecodeJpegFileToDib(hostPath, Reserve, this, width, height);
    return Loaded(decoded, width, height);
}

int CFrameImage::LoadJpegData(const std::uint8_t* jpeg, std::size_t size) {
    m_loaded = false;
    int width = 0;
    int height = 0;
    const bool decoded = DecodeJpegToDib(jpeg, size, Reserve, this, width, height);
    return Loaded(decoded, width, height);
}

} // namespace fz
