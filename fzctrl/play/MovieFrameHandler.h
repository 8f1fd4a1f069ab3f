#pragma once

#include <cstdint>

namespace fz {

class CFrameImage;
class CPreviewDrawer;

// The engine's frame handler: decodes one JPEG frame of the playing movie from memory into
// `image` (CFrameImage::LoadJpegData, with libjpeg's message boxes) and draws it with the
// drawer. The image is the handler's working picture, kept from frame to frame so that its
// buffer is reused. A frame of 0 bytes is skipped. Runs on the player's audio thread, or on the
// control's thread while playback starts; `jpeg` stays valid during the call. One thread at a
// time per image.
void HandleMovieFrame(const std::uint8_t* jpeg, std::uint32_t size, CPreviewDrawer& drawer,
                      CFrameImage& image);

// The same with a working picture of its own, for a single frame.
void HandleMovieFrame(const std::uint8_t* jpeg, std::uint32_t size, CPreviewDrawer& drawer);

} // namespace fz
