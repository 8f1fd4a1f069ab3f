/*
 * Builds a luma texture with a margin on every side, plus two half-size chroma textures, from
 * multi-octave value noise once per picture size. Each picture is then a window read from these
 * textures. Draw shifts the window with a sine pan, fills three moving discs with texture patches,
 * scales each column by a drifting gain, adds grain hashed from position and index, and finishes
 * with the test pattern's frame-number band. Every value comes from the index and fixed seeds, so
 * redrawing an index reproduces the picture exactly.
 */
#include "tools/mediagen/NaturalPicture.h"

#include "tools/mediagen/TestPattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/frame.h>
}

namespace fz::mediagen {
namespace {

constexpr std::uint8_t kBlackY = 16;
constexpr std::uint8_t kWhiteY = 235;

// Mixes three coordinates into one well-scattered 32-bit value using unsigned wraparound
// arithmetic. It supplies both the noise lattice values and the per-frame grain.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ z * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Value noise: random values on a lattice `cell` samples apart, smoothly interpolated; in
// [-1, 1].
double LatticeNoise(int x, int y, int cell, std::uint32_t seed) {
    const int cx = x / cell;
    const int cy = y / cell;
    // Fraction of the way across the cell, in [0, 1). Example: x = 50 and cell = 32 give cx = 1
    // and fx = 18/32 = 0.5625. Callers pass only non-negative coordinates.
    const double fx = static_cast<double>(x % cell) / cell;
    const double fy = static_cast<double>(y % cell) / cell;
    const auto corner = [&](int dx, int dy) {
        // The low 16 bits, divided by 32767.5 and offset by 1, map 0 to -1 and 65535 to +1.
        return static_cast<double>(Hash(static_cast<std::uint32_t>(cx + dx),
                                        static_cast<std::uint32_t>(cy + dy), seed) &
                                   0xFFFF) /
                   32767.5 -
               1.0;
    };
    // The smoothstep 3f² − 2f³ has zero slope at both cell edges, so neighbouring cells join
    // without creases. At f = 0.5 it gives 0.5.
    const double sx = fx * fx * (3.0 - 2.0 * fx);
    const double sy = fy * fy * (3.0 - 2.0 * fy);
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Several octaves of noise around `centre`: broad shapes, then finer and finer detail.
std::uint8_t Texture(int x, int y, std::uint32_t seed, double centre, double scale) {
    struct Octave {
        int cell;
        double amplitude;
    };
    // Amplitudes sum to 118, so at scale 1 the value can swing about 118 either side of the centre
    // before clamping. At the chroma scale of 0.45 the swing is about 53.
    static constexpr std::array<Octave, 5> kOctaves = {
        {{96, 55.0}, {32, 30.0}, {8, 18.0}, {3, 10.0}, {1, 5.0}}};
    double value = centre;
    std::uint32_t octaveSeed = seed;
    // Incrementing the seed gives each octave its own lattice, so the octaves do not line up.
    for (const Octave& octave : kOctaves)
        value += scale * octave.amplitude * LatticeNoise(x, y, octave.cell, octaveSeed++);
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 16L, 240L));
}

struct Shape {
    double centreX; // where the path is centred, as a fraction of the picture
    double centreY;
    double radiusX; // how far it travels, as a fraction of the picture
    double radiusY;
    double period; // pictures per round trip
    double size;   // radius as a fraction of the picture height
    int lift;      // added to the texture's luma inside the shape
};

// The three different periods keep the shapes from falling back into the same arrangement soon. A
// negative lift darkens a shape.
constexpr std::array<Shape, 3> kShapes = {{
    {0.30, 0.35, 0.20, 0.15, 150.0, 0.16, 40},
    {0.65, 0.45, 0.25, 0.20, 230.0, 0.12, -35},
    {0.50, 0.30, 0.35, 0.10, 97.0, 0.08, 60},
}};

} // namespace

// The margin is width/8 rounded down to even, with a floor of 8. For 640 × 480 that is 80, giving
// an 800 × 640 luma texture.
NaturalScene::NaturalScene(int width, int height)
    : width_(width)
    , height_(height)
    , margin_(std::max(8, (width / 8) & ~1))
    , textureWidth_(width + 2 * margin_)
    , textureHeight_(height + 2 * margin_) {
    luma_.resize(static_cast<std::size_t>(textureWidth_) * textureHeight_);
    for (int y = 0; y < textureHeight_; ++y)
        for (int x = 0; x < textureWidth_; ++x)
            luma_[static_cast<std::size_t>(y) * textureWidth_ + x] = Texture(x, y, 1, 125.0, 1.0);
    const int chromaWidth = textureWidth_ / 2;
    const int chromaHeight = textureHeight_ / 2;
    chromaU_.resize(static_cast<std::size_t>(chromaWidth) * chromaHeight);
    chromaV_.resize(chromaU_.size());
    for (int y = 0; y < chromaHeight; ++y) {
        for (int x = 0; x < chromaWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * chromaWidth + x;
            // Chroma noise is computed at chroma coordinates, so its detail is as fine per sample
            // as the luma's. The centres 118 and 136 give a slight tint.
            chromaU_[at] = Texture(x, y, 101, 118.0, 0.45);
            chromaV_[at] = Texture(x, y, 202, 136.0, 0.45);
        }
    }
}

void NaturalScene::Draw(AVFrame& frame, std::int64_t index, bool white) const {
    const int band = FrameNumberBandHeight(height_);
    const int sceneHeight = height_ - band;
    const double t = static_cast<double>(index);
    const double twoPi = 2.0 * std::numbers::pi;
    // The view wanders over the texture (a slow pan of a few samples a picture).
    const auto panX =
        static_cast<int>(std::lround(margin_ + 0.9 * margin_ * std::sin(twoPi * t / 200.0)));
    const auto panY =
        static_cast<int>(std::lround(margin_ + 0.9 * margin_ * std::sin(twoPi * t / 317.0 + 1.0)));
    // Light that drifts across the picture: a gain per column, changing with time.
    std::vector<int> gain(static_cast<std::size_t>(width_)); // in 1/256
    // The gain runs from 0.76 to 1.0, about 194 to 256 in 1/256 units.
    for (int x = 0; x < width_; ++x)
        gain[static_cast<std::size_t>(x)] = static_cast<int>(
            256.0 * (0.88 + 0.12 * std::sin(std::numbers::pi * x / width_ + t / 40.0)));
    struct Placed {
        int x, y, radius, lift, offsetX, offsetY;
    };
    std::array<Placed, kShapes.size()> shapes{};
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        const Shape& s = kShapes[i];
        const double phase = twoPi * t / s.period;
        shapes[i].x = static_cast<int>((s.centreX + s.radiusX * std::sin(phase)) * width_);
        shapes[i].y =
            static_cast<int>((s.centreY + s.radiusY * std::cos(phase * 1.3)) * sceneHeight);
        // At least 2 samples, so even tiny pictures show each shape.
        shapes[i].radius = std::max(2, static_cast<int>(s.size * height_));
        shapes[i].lift = s.lift;
        // Each shape carries its own part of the texture with it.
        shapes[i].offsetX = static_cast<int>(i + 1) * margin_ / 2;
        shapes[i].offsetY = static_cast<int>(i + 1) * margin_ / 3;
    }

    const auto frameIndex = static_cast<std::uint32_t>(index);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        // A white picture also covers the band rows, and no band is drawn over it afterwards.
        if (white) {
            std::fill(row, row + width_, kWhiteY);
            continue;
        }
        if (y >= sceneHeight)
            continue; // the band, drawn below
        const std::uint8_t* texture =
            luma_.data() + static_cast<std::size_t>(y + panY) * textureWidth_ + panX;
        for (int x = 0; x < width_; ++x) {
            int value = texture[x];
            // The first containing shape wins because of the break, so earlier shapes in kShapes
            // lie in front of later ones.
            for (const Placed& s : shapes) {
                const int dx = x - s.x;
                const int dy = y - s.y;
                if (dx * dx + dy * dy <= s.radius * s.radius) {
                    // The patch's top-left corner sits at the shape's offset. The clamp keeps
                    // lookups inside the texture.
                    const int tx = std::clamp(dx + s.radius + s.offsetX, 0, textureWidth_ - 1);
                    const int ty = std::clamp(dy + s.radius + s.offsetY, 0, textureHeight_ - 1);
                    // The lift can push the value outside the legal range; the final clamp below
                    // catches it.
                    value = luma_[static_cast<std::size_t>(ty) * textureWidth_ + tx] + s.lift;
                    break;
                }
            }
            value = value * gain[static_cast<std::size_t>(x)] / 256;
            // The grain is −3 to +4 and changes every picture, so even a still area carries
            // residual each frame.
            value += static_cast<int>(Hash(static_cast<std::uint32_t>(x),
                                           static_cast<std::uint32_t>(y), frameIndex) &
                                      7) -
                     3;
            // The texture allows up to 240, but output is clamped to studio white 235.
            row[x] = static_cast<std::uint8_t>(std::clamp(value, int{kBlackY}, int{kWhiteY}));
        }
    }
    const int chromaWidth = textureWidth_ / 2;
    for (int y = 0; y < height_ / 2; ++y) {
        std::uint8_t* u = frame.data[1] + static_cast<std::ptrdiff_t>(y) * frame.linesize[1];
        std::uint8_t* v = frame.data[2] + static_cast<std::ptrdiff_t>(y) * frame.linesize[2];
        // Chroma row y covers luma rows 2y and 2y+1. It is neutral grey (128) in the band and in
        // white pictures.
        if (white || 2 * y >= sceneHeight) {
            std::fill(u, u + width_ / 2, std::uint8_t{128});
            std::fill(v, v + width_ / 2, std::uint8_t{128});
            continue;
        }
        // The chroma window follows half the luma pan, truncated toward zero.
        const std::size_t at = static_cast<std::size_t>(y + panY / 2) * chromaWidth + panX / 2;
        std::copy_n(chromaU_.data() + at, width_ / 2, u);
        std::copy_n(chromaV_.data() + at, width_ / 2, v);
    }
    if (!white)
        DrawFrameNumberBand(frame, index);
}

} // namespace fz::mediagen
