#pragma once

// Picture content that costs a decoder what camera video costs: a detailed texture panned
// across the frame, textured shapes moving against it, light that drifts across the picture and
// a fine grain that changes every frame, so that every picture needs motion vectors and residual
// coefficients in most blocks. The frame-number band along the bottom is the test pattern's, so
// ReadFrameNumber works on these pictures as well.

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace fz::mediagen {

class NaturalScene {
public:
    // The scene for pictures of this size (even, at least 16 × 16). Builds the textures once
    // (a few megabytes for 640 × 480); every picture is then drawn from them.
    NaturalScene(int width, int height);

    // Draws picture `index` into a YUV 4:2:0 planar frame of the scene's size; the whole picture
    // white when `white`. The same index always gives the same picture.
    void Draw(AVFrame& frame, std::int64_t index, bool white) const;

private:
    int width_;
    int height_;
    int margin_;       // how far the view pans from the texture's centre, in luma samples
    int textureWidth_; // width_ + 2 × margin_
    int textureHeight_;
    std::vector<std::uint8_t> luma_;    // textureWidth_ × textureHeight_
    std::vector<std::uint8_t> chromaU_; // half of each dimension
    std::vector<std::uint8_t> chromaV_;
};

} // namespace fz::mediagen
