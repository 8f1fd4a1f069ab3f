#pragma once

#include "platform/ui/Window.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace fz {

// The control's face: its client area filled white, and its name "Kelvora Framzel Control" in
// black with the top of the text at x = 5, y = (height ÷ 2) − 5, in the window's own pixels
// (not offset by the bounds' origin). Drawn on the control's window thread when the window is
// painted (kWmPaint, platform/ui's paint hook).
inline constexpr std::string_view kControlFaceText = "Kelvora Framzel Control";
inline constexpr int kControlFaceTextX = 5;

// The face as a 24-bit picture of `width` × `height` (blue, green, red; rows padded to 4
// bytes, top row first), clipped to the picture. Empty for a size below 1.
std::vector<std::uint8_t> RenderControlFace(int width, int height);

// Draws the face into `window`'s client area through DrawDib. False for an unknown window.
bool PaintControlFace(ui::WindowHandle window);

} // namespace fz
