/*
 * Paints the control's face by filling a white 24-bit top-down picture in memory, stamping the
 * text on it glyph by glyph, and handing it to DrawDib sized to the window's client area.
 */
#include "fzctrl/control/ControlFace.h"

#include "fzctrl/control/ControlFaceFont.h"
#include "platform/ui/DrawDib.h"

namespace fz {
namespace {

std::size_t RowBytes(int width) {
    // Rounds three bytes per pixel up to a multiple of 4: width 5 gives 15 + 3 = 18, masked down
    // to 16.
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

void DrawText(std::vector<std::uint8_t>& pixels, int width, int height, int x, int y,
              std::string_view text) {
    const std::size_t stride = RowBytes(width);
    for (const char c : text) {
        const auto& glyph = FaceGlyph(c);
        for (int row = 0; row < kFaceGlyphHeight; ++row) {
            const int py = y + row;
            if (py < 0 || py >= height)
                continue;
            for (int column = 0; column < kFaceGlyphWidth; ++column) {
                const int px = x + column;
                // Column 0 tests bit 0x10, column 1 tests bit 0x08, and so on; pixels outside the
                // picture are skipped one at a time, so text past an edge is clipped rather than
                // wrapped.
                if (px < 0 || px >= width || (glyph[row] & (0x10 >> column)) == 0)
                    continue;
                std::uint8_t* pixel = &pixels[static_cast<std::size_t>(py) * stride +
                                              static_cast<std::size_t>(px) * 3];
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
        }
        x += kFaceGlyphAdvance;
    }
}

} // namespace

std::vector<std::uint8_t> RenderControlFace(int width, int height) {
    if (width < 1 || height < 1)
        return {};
    std::vector<std::uint8_t> pixels(RowBytes(width) * static_cast<std::size_t>(height), 0xFF);
    // Height 20 puts the text's top row at y = 5; height 1 gives y = −5, and the rows above 0 are
    // dropped.
    DrawText(pixels, width, height, kControlFaceTextX, height / 2 - 5, kControlFaceText);
    return pixels;
}

bool PaintControlFace(ui::WindowHandle window) {
    ui::Rect client;
    if (!ui::GetClientRect(window, &client))
        return false;
    const std::vector<std::uint8_t> face = RenderControlFace(client.Width(), client.Height());
    // A client area of zero width or height has nothing to draw and still counts as success.
    if (face.empty())
        return true;
    const ui::DeviceContext dc = ui::GetDC(window);
    const ui::DrawDibHandle draw = ui::DrawDibOpen();
    // The negative height tells DrawDib that the top row comes first, matching the buffer's
    // layout.
    const ui::DibFormat format{client.Width(), -client.Height(), 24, 0};
    const bool drawn =
        ui::DrawDibDraw(draw, dc, 0, 0, client.Width(), client.Height(), format, face.data(),
                        face.size(), 0, 0, client.Width(), client.Height(), 0);
    ui::DrawDibClose(draw);
    ui::ReleaseDC(window, dc);
    return drawn;
}

} // namespace fz
