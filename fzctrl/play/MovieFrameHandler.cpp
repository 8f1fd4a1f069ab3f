/*
 * Decodes one JPEG frame held in memory into a picture and draws it, using either a picture the
 * caller keeps between frames or one made for this call only.
 */
#include "fzctrl/play/MovieFrameHandler.h"

#include "fzctrl/play/CFrameImage.h"
#include "fzctrl/play/CPreviewDrawer.h"

namespace fz {

void HandleMovieFrame(const std::uint8_t* jpeg, std::uint32_t size, CPreviewDrawer& drawer,
                      CFrameImage& image) {
    if (size == 0)
        return;
    // The drawer is called only when the load returns exactly 1.
    if (image.LoadJpegData(jpeg, size) == 1)
        drawer.Draw(image);
}

void HandleMovieFrame(const std::uint8_t* jpeg, std::uint32_t size, CPreviewDrawer& drawer) {
    CFrameImage image;
    HandleMovieFrame(jpeg, size, drawer, image);
}

} // namespace fz
