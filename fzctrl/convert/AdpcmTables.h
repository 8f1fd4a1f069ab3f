#pragma once

#include <array>
#include <cstdint>

namespace fz {

// IMA ADPCM quantiser tables from the IMA "Recommended Practices for Enhancing Digital Audio
// Compatibility in Multimedia Systems" (1992), the same for the WAVE IMA ADPCM format
// (format tag 0x11).

// Step size for each step index 0..88.
inline constexpr std::array<std::int16_t, 89> kAdpcmStepSizes = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
static_assert(kAdpcmStepSizes.front() == 7 && kAdpcmStepSizes.back() == 32767);

// Step index adjustment for each 4-bit code (bit 3 is the sign and does not matter).
inline constexpr std::array<std::int8_t, 16> kAdpcmIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                                  -1, -1, -1, -1, 2, 4, 6, 8};

constexpr bool StepSizesIncrease() {
    for (std::size_t i = 1; i < kAdpcmStepSizes.size(); ++i)
        if (kAdpcmStepSizes[i] <= kAdpcmStepSizes[i - 1])
            return false;
    return true;
}
static_assert(StepSizesIncrease());

constexpr bool AdjustIgnoresSign() {
    for (std::size_t code = 0; code < 8; ++code)
        if (kAdpcmIndexAdjust[code] != kAdpcmIndexAdjust[code + 8])
            return false;
    return true;
}
static_assert(AdjustIgnoresSign());

} // namespace fz
