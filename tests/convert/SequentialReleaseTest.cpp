// The movie writer lets the mapped pages of the frame file and the sound file go behind its two
// long reads (the image count and the resampling), relying on each read's promise that nothing
// before the position it reports is read again. Here the report scribbles over everything
// before that position: the results must be those of a read without reports.
#include "fzctrl/convert/CountImages.h"
#include "fzctrl/convert/MovieSound.h"
#include "tests/convert/MovieTestSupport.h"
#include "tests/support/IsolatedEnvironment.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace fz::test;

// Overwrites bytes [0, at) with start and end markers, which would change any later result
// that looked at them again.
void Scribble(std::vector<std::uint8_t>& bytes, std::size_t at, std::vector<std::size_t>& reports) {
    ASSERT_LE(at, bytes.size());
    ASSERT_TRUE(reports.empty() || at > reports.back());
    reports.push_back(at);
    for (std::size_t k = 0; k < at; ++k)
        bytes[k] = (k % 2 == 0) ? 0xFF : ((k / 2) % 2 == 0 ? 0xD8 : 0xD9);
}

TEST(SequentialReleaseTest, TheImageCountNeverLooksBehindWhatItReported) {
    // About 20 MB of images of assorted lengths, with stray FF bytes inside, and a tail that
    // starts an image it never ends.
    std::mt19937 random(7);
    std::vector<std::uint8_t> frames;
    std::uint32_t images = 0;
    while (frames.size() < 20u << 20) {
        std::vector<std::uint8_t> image = FakeImage(1000 + random() % 200000, 0x11);
        for (int k = 0; k < 5; ++k)
            image[2 + random() % (image.size() - 4)] = 0xFF;
        frames.insert(frames.end(), {0x00, 0xFF, 0x00});
        frames.insert(frames.end(), image.begin(), image.end());
        ++images;
    }
    frames.insert(frames.end(), {0xFF, 0xD8, 0x01, 0x02});

    std::uint32_t largest = 0;
    const std::uint32_t count = fz::CountImages(frames.data(), frames.size(), &largest);
    ASSERT_EQ(count, images);
    std::vector<std::size_t> reports;
    std::uint32_t largestReported = 0;
    EXPECT_EQ(fz::CountImages(frames.data(), frames.size(), &largestReported,
                              [&](std::size_t at) { Scribble(frames, at, reports); }),
              count);
    EXPECT_EQ(largestReported, largest);
    ASSERT_GE(reports.size(), 2u);
    for (std::size_t k = 1; k < reports.size(); ++k)
        EXPECT_GE(reports[k] - reports[k - 1], fz::kCountImagesProgressStep);
}

TEST(SequentialReleaseTest, TheResamplingNeverLooksBehindWhatItReported) {
    const auto dir = FreshWorkDir("sequential-sound");
    // 30 s of two channels at 44100 Hz: about 5 MB, more than the reporting step.
    const std::vector<std::int16_t> tone = Tone(440, 30.0, 44100, 2, 9000);
    std::vector<std::uint8_t> pcm(tone.size() * 2);
    std::memcpy(pcm.data(), tone.data(), pcm.size());
    const fz::PcmSoundFormat format{2, 44100};

    auto resample = [&](const char* name, const std::function<void(std::size_t)>& consumed) {
        const auto path = dir / name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        EXPECT_TRUE(fz::WriteResampledSoundFile(out, pcm, format, nullptr, consumed));
        std::fclose(out);
        return ReadFile(path);
    };
    const std::string plain = resample("plain.wav", {});
    std::vector<std::size_t> reports;
    const std::string reported =
        resample("reported.wav", [&](std::size_t at) { Scribble(pcm, at, reports); });
    ASSERT_GT(plain.size(), 44u + 30 * 8000 * 2 - 8000);
    EXPECT_TRUE(plain == reported) << "the resampled sound differs";
    ASSERT_GE(reports.size(), 1u);
    for (std::size_t k = 1; k < reports.size(); ++k)
        EXPECT_GE(reports[k] - reports[k - 1], fz::kSoundProgressStep);
}

} // namespace
