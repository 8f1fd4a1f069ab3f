// The FFmpeg source's engine on generated files: formats, every picture in order with its
// position in the source, PCM in the pin's format, the end of a truncated file, files that are
// not media, seeking and resuming after a stop.
#include "platform/media/ffmpeg/MediaReader.h"
#include "tests/support/GeneratedMedia.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <thread>

namespace fz::media::ffmpeg {
namespace {

using mediagen::ClipKind;
using mediagen::ClipKindInfo;

// One picture time in reader units: the standard clips run at 25 pictures a second, so picture n
// is expected to start near n * kFrame; picture 10, for example, starts near 10 * kUnitsPerSecond
// / 25.
constexpr std::int64_t kFrame = kUnitsPerSecond / 25; // the standard clips' picture time

// What the tests keep of each delivered picture: its start and stop in reader units, the frame
// number read back from the converted pixels (empty when none could be read) and the reader's
// discontinuity flag.
struct PictureSeen {
    std::int64_t start, stop;
    std::optional<std::int64_t> number;
    bool discontinuity;
};

// What the tests keep of each sound block: its span, its PCM byte count (checked later against the
// block alignment and sample rate) and its discontinuity flag.
struct SoundSeen {
    std::int64_t start, stop;
    std::size_t bytes;
    bool discontinuity;
};

// Reads pictures until the end (or `limit` pictures), converting each one.
std::vector<PictureSeen> ReadPictures(MediaReader& reader, std::size_t limit = SIZE_MAX) {
    std::vector<PictureSeen> seen;
    // One RGB buffer of the converter's image size is reused for every picture; each picture is
    // materialized into it before its number is read back.
    std::vector<std::uint8_t> rgb(reader.Converter()->ImageSize());
    const int width = reader.Video()->Width();
    const int height = reader.Video()->Height();
    DecodedPicture picture;
    // Stops at the limit or at the first result other than Frame, so an ended or aborted reader
    // simply ends the list.
    while (seen.size() < limit && reader.NextPicture(picture) == DecodeResult::Frame) {
        // The decoded frame moves into a LazyPicture, which converts only when Materialize is
        // called; the stride of width * 4 below matches a four-byte pixel in that buffer.
        LazyPicture lazy(std::move(picture.frame), reader.Converter());
        EXPECT_TRUE(lazy.Materialize(rgb.data(), rgb.size()));
        seen.push_back({picture.start, picture.stop,
                        mediagen::ReadFrameNumber(rgb.data(), width, height, width * 4, true),
                        picture.discontinuity});
    }
    return seen;
}

// Reads sound the same way as ReadPictures; when pcm is given, each block's bytes are appended in
// delivery order so the whole track can be measured afterwards.
std::vector<SoundSeen> ReadSound(MediaReader& reader, std::vector<std::uint8_t>* pcm = nullptr,
                                 std::size_t limit = SIZE_MAX) {
    std::vector<SoundSeen> seen;
    PcmBlock block;
    while (seen.size() < limit && reader.NextSound(block) == DecodeResult::Frame) {
        seen.push_back({block.start, block.stop, block.bytes.size(), block.discontinuity});
        if (pcm != nullptr)
            pcm->insert(pcm->end(), block.bytes.begin(), block.bytes.end());
    }
    return seen;
}

// Both streams read to their end on two threads, as the pins do.
struct ReadAll {
    std::vector<PictureSeen> pictures;
    std::vector<SoundSeen> sound;
    std::vector<std::uint8_t> pcm;
};

// Start, then pictures on a second thread and sound on this one, so neither consumer stalls the
// other; Abort before Stop releases anything still waiting inside the reader, leaving it stopped
// and ready for another Seek or Start.
ReadAll ReadToEnd(MediaReader& reader) {
    ReadAll all;
    reader.Start();
    // With a sound-only file this thread ends at once and the join returns.
    std::thread video([&] {
        if (reader.HasVideo())
            all.pictures = ReadPictures(reader);
    });
    if (reader.HasAudio())
        all.sound = ReadSound(reader, &all.pcm);
    // The join comes before Abort: aborting first would cut the picture list short.
    video.join();
    reader.Abort();
    reader.Stop();
    return all;
}

// Pictures numbered from `firstNumber` on, one picture time apart, the first one at `offset`
// plus its number's time (containers may start the pictures a little after the sound).
void ExpectPicturesInOrder(const std::vector<PictureSeen>& pictures, std::int64_t firstNumber,
                           std::int64_t offset = 0) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PictureSeen& p = pictures[i];
        // Picture i must carry number firstNumber + i and start within a quarter picture of offset
        // + number * kFrame; with firstNumber 32, offset 0 and i 3, that is number 35 starting
        // near 35 * kFrame.
        const auto number = firstNumber + static_cast<std::int64_t>(i);
        EXPECT_EQ(p.number, std::optional<std::int64_t>(number)) << "picture " << i;
        EXPECT_NEAR(static_cast<double>(p.start), static_cast<double>(offset + number * kFrame),
                    kFrame / 4.0)
            << "picture " << i;
        EXPECT_GT(p.stop, p.start);
        if (i > 0) {
            EXPECT_GT(p.start, pictures[i - 1].start) << "picture " << i;
        }
    }
}

// Parameterized over every clip kind the generator lists (see EveryKind), so each container and
// codec pair runs the same tests.
class ReaderKindTest : public ::testing::TestWithParam<ClipKind> {};

TEST_P(ReaderKindTest, DeliversEveryPictureAndTheSoundAtTheirPositions) {
    // info holds the kind's codecs and sound format, options the standard clip's size and length,
    // path the generated file, which is empty when generation failed.
    const ClipKindInfo& info = mediagen::KindInfo(GetParam());
    const auto options = test::StandardClipOptions(GetParam());
    const auto path = test::GeneratedClip(GetParam());
    ASSERT_FALSE(path.empty());
    std::string error;
    // Default-constructed SourceLimits ({}) for the standard open.
    auto reader = MediaReader::OpenFile(path.string(), {}, &error);
    ASSERT_TRUE(reader) << error;

    // A stream is expected exactly when the kind names a codec for it; the reported duration must
    // lie within 0.15 s of the requested length.
    EXPECT_EQ(reader->HasVideo(), !info.videoCodec.empty());
    EXPECT_EQ(reader->HasAudio(), !info.audioCodec.empty());
    EXPECT_NEAR(static_cast<double>(reader->Duration()), options.durationSeconds * kUnitsPerSecond,
                kUnitsPerSecond * 0.15);
    if (reader->HasVideo()) {
        EXPECT_EQ(reader->Video()->Width(), options.width);
        EXPECT_EQ(reader->Video()->Height(), options.height);
        EXPECT_EQ(reader->Video()->FrameDuration(), kFrame);
    }
    if (reader->HasAudio()) {
        EXPECT_EQ(reader->Audio()->SampleRate(), info.sampleRate);
        // A source with more than two channels is expected to reach the pin as two.
        EXPECT_EQ(reader->Audio()->Channels(), std::min(info.channels, 2));
        EXPECT_EQ(reader->Audio()->BitsPerSample(), info.bitsPerSample);
    }

    const ReadAll all = ReadToEnd(*reader);
    std::int64_t end = 0; // of what was delivered
    if (reader->HasVideo()) {
        // Every generated picture arrives, none dropped or repeated.
        ASSERT_EQ(static_cast<std::int64_t>(all.pictures.size()), mediagen::FrameCount(options));
        // The first picture's start is taken as the container's offset, which must lie in [0, 0.1
        // s); every later picture is checked relative to it.
        const std::int64_t offset = all.pictures.front().start;
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, kUnitsPerSecond / 10);
        ExpectPicturesInOrder(all.pictures, 0, offset);
        // The first picture after Start carries the discontinuity flag.
        EXPECT_TRUE(all.pictures.front().discontinuity);
        end = all.pictures.back().stop;
    }
    // end is the later stop of the two streams; the duration reported at open must match it within
    // one picture.
    if (reader->HasAudio() && !all.sound.empty())
        end = std::max(end, all.sound.back().stop);
    EXPECT_NEAR(static_cast<double>(reader->Duration()), static_cast<double>(end), kFrame)
        << "the duration is that of the streams delivered, within one picture";
    if (reader->HasAudio()) {
        ASSERT_FALSE(all.sound.empty());
        const int align = reader->Audio()->BlockAlign();
        const int rate = reader->Audio()->SampleRate();
        EXPECT_LT(all.sound.front().start, kUnitsPerSecond / 10);
        for (std::size_t i = 0; i < all.sound.size(); ++i) {
            const SoundSeen& s = all.sound[i];
            // Each block holds whole sample frames and spans exactly their time: 4410 frames at
            // 44100 Hz, for example, must span kUnitsPerSecond / 10 to within one unit.
            EXPECT_EQ(s.bytes % align, 0u);
            const auto samples = static_cast<std::int64_t>(s.bytes / align);
            EXPECT_NEAR(static_cast<double>(s.stop - s.start),
                        static_cast<double>(samples) * kUnitsPerSecond / rate, 1.0);
            if (i > 0) { // blocks join without gaps or overlaps
                EXPECT_NEAR(static_cast<double>(s.start),
                            static_cast<double>(all.sound[i - 1].stop), 1.0)
                    << "block " << i;
            }
        }
        // Whole frames of PCM, divided by the rate, must add up to the clip's length within 0.12
        // s.
        const double seconds = static_cast<double>(all.pcm.size() / align) / rate;
        EXPECT_NEAR(seconds, options.durationSeconds, 0.12);
        // The tone is in the PCM of every output channel.
        for (int channel = 0; channel < reader->Audio()->Channels(); ++channel) {
            double energy = 0;
            std::size_t count = 0;
            // Starts at channel * (align / channels), this channel's first byte in each frame; for
            // 16-bit stereo, align is 4 and channel 1 starts at byte 2.
            for (std::size_t at = channel * (align / reader->Audio()->Channels());
                 at + align <= all.pcm.size(); at += align) {
                // 8-bit samples are unsigned around 128, 16-bit ones little-endian signed; both
                // are scaled to [-1, 1).
                const double v =
                    reader->Audio()->BitsPerSample() == 8
                        ? (all.pcm[at] - 128) / 128.0
                        : static_cast<std::int16_t>(all.pcm[at] | all.pcm[at + 1] << 8) / 32768.0;
                energy += v * v;
                ++count;
            }
            // An RMS level above 0.05 means the channel carries the tone, not silence.
            EXPECT_GT(std::sqrt(energy / static_cast<double>(count)), 0.05)
                << "channel " << channel;
        }
    }
}

TEST_P(ReaderKindTest, WhitePictureAndClickKeepTheirSourceTimes) {
    const ClipKindInfo& info = mediagen::KindInfo(GetParam());
    if (info.videoCodec.empty() || info.audioCodec.empty())
        GTEST_SKIP() << "needs both streams";
    auto options = test::StandardClipOptions(GetParam());
    // A marker at 1 s: per the test's name, a white picture and a click; the clip is generated
    // under its own file name.
    options.markerSeconds = 1.0;
    const auto path = test::GeneratedClip("marker." + std::string(info.extension), options);
    ASSERT_FALSE(path.empty());
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), {}, &error);
    ASSERT_TRUE(reader) << error;
    reader->Start();
    std::int64_t flash = -1;
    // The video thread stops at the first white picture and records its start as the flash time.
    std::thread video([&] {
        std::vector<std::uint8_t> rgb(reader->Converter()->ImageSize());
        DecodedPicture picture;
        while (flash < 0 && reader->NextPicture(picture) == DecodeResult::Frame) {
            LazyPicture lazy(std::move(picture.frame), reader->Converter());
            ASSERT_TRUE(lazy.Materialize(rgb.data(), rgb.size()));
            if (mediagen::IsWhitePicture(rgb.data(), options.width, options.height,
                                         options.width * 4))
                flash = picture.start;
        }
    });
    std::int64_t click = -1;
    PcmBlock block;
    const int align = reader->Audio()->BlockAlign();
    // The click is the first sample whose magnitude exceeds 20000 on the 16-bit scale (8-bit
    // samples are widened by 256); its time is the block start plus its sample offset rescaled to
    // units, so 22050 samples at 44100 Hz add half a second.
    while (click < 0 && reader->NextSound(block) == DecodeResult::Frame) {
        for (std::size_t at = 0; at + align <= block.bytes.size(); at += align) {
            const int value =
                reader->Audio()->BitsPerSample() == 8
                    ? (block.bytes[at] - 128) * 256
                    : static_cast<std::int16_t>(block.bytes[at] | block.bytes[at + 1] << 8);
            if (std::abs(value) > 20000) {
                click = block.start + av_rescale(static_cast<std::int64_t>(at / align),
                                                 kUnitsPerSecond, reader->Audio()->SampleRate());
                break;
            }
        }
    }
    video.join(); // the demuxing thread goes on feeding the pictures while the sound waits
    reader->Abort();
    reader->Stop();
    // Both markers must be found before their times are compared, within 15 ms of each other.
    ASSERT_GE(flash, 0) << "no white picture";
    ASSERT_GE(click, 0) << "no click";
    // Within a few milliseconds: the coders' priming and pre-echo only.
    EXPECT_NEAR(static_cast<double>(click), static_cast<double>(flash), kUnitsPerSecond * 0.015)
        << "picture at " << flash << ", click at " << click;
}

// Every kind in the generator's table, in table order.
std::vector<ClipKind> EveryKind() {
    std::size_t count = 0;
    const ClipKindInfo* kinds = mediagen::AllKinds(&count);
    std::vector<ClipKind> all;
    for (std::size_t i = 0; i < count; ++i)
        all.push_back(kinds[i].kind);
    return all;
}

// Test names come from each kind's name with every character other than a letter or digit turned
// into an underscore, so a name like "a.b-c" becomes "a_b_c".
INSTANTIATE_TEST_SUITE_P(EveryKind, ReaderKindTest, ::testing::ValuesIn(EveryKind()),
                         [](const ::testing::TestParamInfo<ClipKind>& param) {
                             std::string name(mediagen::KindInfo(param.param).name);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(MediaReaderTest, TruncatedFileEndsCleanlyWithWhatDecodes) {
    const auto whole = test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    ASSERT_FALSE(whole.empty());
    const std::string bytes = test::ReadFile(whole);
    const auto path = test::WorkDir() / "truncated.avi";
    // Keeps the first 60 % of the file: the reader must still open it and deliver 10 to 50
    // pictures from number 0 plus some sound, then end instead of failing.
    test::WriteFile(path, bytes.substr(0, bytes.size() * 6 / 10));
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), {}, &error);
    ASSERT_TRUE(reader) << error;
    const ReadAll all = ReadToEnd(*reader);
    EXPECT_GT(all.pictures.size(), 10u);
    EXPECT_LT(all.pictures.size(), 50u);
    ExpectPicturesInOrder(all.pictures, 0);
    EXPECT_FALSE(all.sound.empty());
}

// A text file, an empty file, the first 200 bytes of a real clip and a missing path must each be
// refused with an error message; a folder must be refused too.
TEST(MediaReaderTest, RefusesWhatIsNotAMediaFile) {
    const auto folder = test::FreshWorkDir("not-media");
    test::WriteFile(folder / "text.avi", "This is a text file, not a movie.\n");
    test::WriteFile(folder / "empty.avi", "");
    const auto whole = test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    test::WriteFile(folder / "header-only.avi", test::ReadFile(whole).substr(0, 200));
    for (const char* name : {"text.avi", "empty.avi", "header-only.avi", "missing.avi"}) {
        std::string error;
        EXPECT_FALSE(MediaReader::OpenFile((folder / name).string(), {}, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    EXPECT_FALSE(MediaReader::OpenFile(folder.string(), {}, &error)) << "a folder";
}

TEST(MediaReaderTest, SeekDeliversFromThePositionWithTimesInTheSource) {
    const auto path = test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    ASSERT_FALSE(path.empty());
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), {}, &error);
    ASSERT_TRUE(reader) << error;
    // 1.3 s lies between key frames (one a second): the pictures before it are decoded only to
    // reach it.
    for (const std::int64_t position :
         {13 * kUnitsPerSecond / 10, kUnitsPerSecond / 2, std::int64_t{0}}) {
        ASSERT_TRUE(reader->Seek(position));
        const ReadAll all = ReadToEnd(*reader);
        ASSERT_FALSE(all.pictures.empty());
        // The first picture is the one holding the position: 1.3 s at 25 per second is 32.5,
        // truncated to 32; 0.5 s gives 12; 0 gives 0.
        const std::int64_t first = position / kFrame;
        EXPECT_EQ(all.pictures.front().number, std::optional<std::int64_t>(first));
        EXPECT_TRUE(all.pictures.front().discontinuity);
        ExpectPicturesInOrder(all.pictures, first);
        // The clip has 50 pictures, so those from first through 49 must remain.
        EXPECT_EQ(static_cast<std::int64_t>(all.pictures.size()), 50 - first);
        ASSERT_FALSE(all.sound.empty());
        // The sound starts within a millisecond of the position itself, not at an earlier packet
        // boundary.
        EXPECT_NEAR(static_cast<double>(all.sound.front().start), static_cast<double>(position),
                    kUnitsPerSecond / 1000.0);
        EXPECT_TRUE(all.sound.front().discontinuity);
    }
}

TEST(MediaReaderTest, StartAfterStopResumesWhereDeliveryStopped) {
    const auto path = test::GeneratedClip(ClipKind::AviMsmpeg4v2Pcm8);
    ASSERT_FALSE(path.empty());
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), {}, &error);
    ASSERT_TRUE(reader) << error;
    reader->Start();
    std::vector<PictureSeen> first;
    // Ten pictures and three sound blocks are taken before stopping.
    std::thread video([&] { first = ReadPictures(*reader, 10); });
    const auto sound = ReadSound(*reader, nullptr, 3);
    video.join();
    reader->Abort();
    reader->Stop();
    ASSERT_EQ(first.size(), 10u);
    // ReadToEnd starts the reader again without a seek.
    const ReadAll rest = ReadToEnd(*reader);
    ASSERT_FALSE(rest.pictures.empty());
    ExpectPicturesInOrder(rest.pictures, rest.pictures.front().number.value_or(-1));
    // Delivery resumes at the earlier of the two streams, so nothing is skipped.
    EXPECT_LE(rest.pictures.front().number.value_or(99), 10);
    // Delivery then runs through the last picture, 49.
    EXPECT_EQ(rest.pictures.back().number, std::optional<std::int64_t>(49));
    ASSERT_FALSE(rest.sound.empty());
    // The sound resumes no later than the end of the last block taken.
    EXPECT_LE(rest.sound.front().start, sound.back().stop);
}

TEST(MediaReaderTest, UndeliveredStreamHoldsNothingBack) {
    const auto path = test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    ASSERT_FALSE(path.empty());
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), {}, &error);
    ASSERT_TRUE(reader) << error;
    // Only pictures are read here; all 50 must still arrive, so the sound nobody takes must not
    // hold back demuxing.
    reader->SetDelivered(true, false); // nobody reads the sound
    reader->Start();
    const auto pictures = ReadPictures(*reader);
    reader->Abort();
    reader->Stop();
    EXPECT_EQ(pictures.size(), 50u);
}

TEST(MediaReaderTest, AbortWakesEveryWaitingThread) {
    const auto path = test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    ASSERT_FALSE(path.empty());
    SourceLimits limits;
    // A packet lane of two makes the demuxing thread wait soon.
    limits.queues.packets = 2;
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), limits, &error);
    ASSERT_TRUE(reader) << error;
    reader->Start();
    // Nobody reads the sound, so the demuxing thread soon waits on a full lane; a picture is
    // read and then the video thread stays waiting too.
    std::thread video([&] {
        DecodedPicture picture;
        while (reader->NextPicture(picture) == DecodeResult::Frame) {
        }
    });
    // 100 ms lets both threads reach their waits; Abort must then release the video thread so the
    // join returns, and Stop leaves the reader not running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reader->Abort();
    video.join();
    reader->Stop();
    EXPECT_FALSE(reader->Running());
}

TEST(MediaReaderTest, DecodedQueueHoldsTwoToEightPicturesWithinItsBudget) {
    const auto path = test::GeneratedClip(ClipKind::AviMpeg4Mp3); // 320 x 240
    ASSERT_FALSE(path.empty());
    // One RGB24 picture of this clip: 320 * 240 * 3 = 230400 bytes.
    const std::size_t picture = 320 * 240 * 3;
    struct Case {
        std::size_t budget;
        std::size_t pictures;
    } cases[] = {{0, 2},
                 {picture - 1, 2},
                 {picture * 5, 5},
                 {picture * 5 + picture / 2, 5},
                 {std::size_t{1} << 40, 8}};
    // The budget is counted in whole pictures and held between 2 and 8: nothing or one byte short
    // of a picture gives 2, five and a half pictures gives 5, 2^40 bytes gives 8; the sound queue
    // length is taken as given.
    for (const Case& c : cases) {
        SourceLimits limits;
        limits.picturesAheadBytes = c.budget;
        limits.soundBlocksAhead = 3;
        std::string error;
        auto reader = MediaReader::OpenFile(path.string(), limits, &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->PicturesAhead(), c.pictures) << "budget " << c.budget;
        EXPECT_EQ(reader->SoundBlocksAhead(), 3u);
    }
}

// A slow reader (a filter that takes a while over each picture) with the smallest queue still
// gets every picture and every block of sound, the last ones too, and in order; on natural
// content, which takes real decoding work.
TEST(MediaReaderTest, SlowReaderGetsEveryPictureThroughASmallQueue) {
    auto options = test::StandardClipOptions(ClipKind::AviMpeg4Mp3);
    options.content = mediagen::ClipContent::Natural;
    const auto path = test::GeneratedClip("natural.avi", options);
    ASSERT_FALSE(path.empty());
    SourceLimits limits;
    // A budget of 0 gives the two-picture minimum; with one sound block ahead, both queues are at
    // their smallest.
    limits.picturesAheadBytes = 0;
    limits.soundBlocksAhead = 1;
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), limits, &error);
    ASSERT_TRUE(reader) << error;
    reader->Start();
    std::vector<PictureSeen> pictures;
    std::thread video([&] {
        std::vector<std::uint8_t> rgb(reader->Converter()->ImageSize());
        DecodedPicture picture;
        while (reader->NextPicture(picture) == DecodeResult::Frame) {
            // 3 ms per picture and 1 ms per sound block keep the queues full, so the decoding
            // threads wait on them most of the time.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            LazyPicture lazy(std::move(picture.frame), reader->Converter());
            EXPECT_TRUE(lazy.Materialize(rgb.data(), rgb.size()));
            pictures.push_back({picture.start, picture.stop,
                                mediagen::ReadFrameNumber(rgb.data(), 320, 240, 320 * 4, true),
                                picture.discontinuity});
        }
    });
    std::vector<SoundSeen> sound;
    PcmBlock block;
    while (reader->NextSound(block) == DecodeResult::Frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sound.push_back({block.start, block.stop, block.bytes.size(), block.discontinuity});
    }
    video.join();
    reader->Abort();
    reader->Stop();
    ASSERT_EQ(pictures.size(), 50u);
    ExpectPicturesInOrder(pictures, 0, pictures.front().start);
    ASSERT_FALSE(sound.empty());
    for (std::size_t i = 1; i < sound.size(); ++i)
        EXPECT_NEAR(static_cast<double>(sound[i].start), static_cast<double>(sound[i - 1].stop),
                    1.0)
            << "block " << i;
    // The sound ends near 2 s, the length of 50 pictures at 25 per second.
    EXPECT_NEAR(static_cast<double>(sound.back().stop), 2.0 * kUnitsPerSecond,
                0.12 * kUnitsPerSecond);
}

// Stopping while both decoding threads wait on full queues returns at once, and the next start
// resumes at the first picture nobody took: the queued pictures are decoded again, not lost.
TEST(MediaReaderTest, StopWithFullDecodedQueuesLosesNothing) {
    const auto path = test::GeneratedClip(ClipKind::AviMpeg4Mp3);
    ASSERT_FALSE(path.empty());
    SourceLimits limits;
    limits.picturesAheadBytes = 0; // two pictures
    limits.soundBlocksAhead = 2;
    std::string error;
    auto reader = MediaReader::OpenFile(path.string(), limits, &error);
    ASSERT_TRUE(reader) << error;
    reader->Start();
    // Five pictures are taken on this thread while nobody takes the sound, so both decoded queues
    // fill.
    const auto first = ReadPictures(*reader, 5);
    ASSERT_EQ(first.size(), 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the queues fill and wait
    const auto stopping = std::chrono::steady_clock::now();
    reader->Abort();
    reader->Stop();
    // Stop must return within 2 s even with both decoding threads waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
    EXPECT_FALSE(reader->Running());
    DecodedPicture picture;
    // Between Stop and the next Start, NextPicture returns Aborted at once instead of waiting.
    EXPECT_EQ(reader->NextPicture(picture), DecodeResult::Aborted) << "nothing until Start";

    const ReadAll rest = ReadToEnd(*reader);
    ASSERT_FALSE(rest.pictures.empty());
    // Delivery resumes at or before picture 5, the first one not taken, and runs through 49.
    EXPECT_LE(rest.pictures.front().number.value_or(99), 5);
    ExpectPicturesInOrder(rest.pictures, rest.pictures.front().number.value_or(-1));
    EXPECT_EQ(rest.pictures.back().number, std::optional<std::int64_t>(49));
}

TEST(DecodeAheadQueueTest, BoundEndAbortAndReset) {
    // Capacity two: the third Push below waits until a Pop makes room.
    DecodeAheadQueue<int> queue(2);
    ASSERT_TRUE(queue.Push(1));
    ASSERT_TRUE(queue.Push(2));
    std::atomic<bool> pushed{false};
    std::thread producer([&] { pushed = queue.Push(3); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed) << "a full queue waits";
    EXPECT_EQ(queue.Size(), 2u);
    int item = 0;
    ASSERT_EQ(queue.Pop(item), DecodeResult::Frame);
    EXPECT_EQ(item, 1);
    producer.join();
    EXPECT_TRUE(pushed);

    // The end comes after every queued item, even when it is marked while the queue is full.
    queue.PushEnd();
    ASSERT_EQ(queue.Pop(item), DecodeResult::Frame);
    EXPECT_EQ(item, 2);
    ASSERT_EQ(queue.Pop(item), DecodeResult::Frame);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(queue.Pop(item), DecodeResult::End);
    EXPECT_EQ(queue.Pop(item), DecodeResult::End) << "the end stays";

    // A waiting consumer is woken once half the queue has filled, or by a flush.
    DecodeAheadQueue<int> four(4);
    std::atomic<int> first{-1};
    std::thread waiting([&] {
        int taken = 0;
        if (four.Pop(taken) == DecodeResult::Frame)
            first = taken;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One item in a queue of four is below half, so only the Flush wakes the waiting consumer.
    ASSERT_TRUE(four.Push(10));
    four.Flush();
    waiting.join();
    EXPECT_EQ(first, 10) << "a flush hands over a single item";
    std::thread waitingAgain([&] {
        int taken = 0;
        if (four.Pop(taken) == DecodeResult::Frame)
            first = taken;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Two items reach half of four and wake the consumer, which takes the first, 11.
    ASSERT_TRUE(four.Push(11));
    ASSERT_TRUE(four.Push(12));
    waitingAgain.join();
    EXPECT_EQ(first, 11);

    // Abort wakes a consumer waiting on an empty queue and a producer waiting on a full one.
    queue.Reset();
    std::atomic<int> popped{-1};
    std::thread consumer([&] {
        int taken = 0;
        popped = static_cast<int>(queue.Pop(taken));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(popped, -1);
    queue.Abort();
    consumer.join();
    EXPECT_EQ(popped, static_cast<int>(DecodeResult::Aborted));
    queue.Reset();
    ASSERT_TRUE(queue.Push(4));
    ASSERT_TRUE(queue.Push(5));
    std::atomic<int> blocked{-1};
    std::thread full([&] { blocked = queue.Push(6) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(blocked, -1);
    queue.Abort();
    full.join();
    EXPECT_EQ(blocked, 0);
    // After Abort, Pop returns Aborted even though 4 and 5 are queued; Reset then empties the
    // queue and a new end can be marked.
    EXPECT_EQ(queue.Pop(item), DecodeResult::Aborted) << "queued items stay behind an abort";
    queue.Reset();
    EXPECT_EQ(queue.Size(), 0u);
    queue.PushEnd();
    EXPECT_EQ(queue.Pop(item), DecodeResult::End);
}

TEST(PacketQueuesTest, FullLaneWaitsUnlessAnotherLaneStarves) {
    // Two lanes; as the checks below show, 2 is the soft limit and 4 the hard one.
    PacketQueues queues(2, QueueLimits{2, 4, 1 << 20});
    // Each packet carries a 16-byte payload.
    auto packet = [] {
        PacketPtr p(av_packet_alloc());
        av_new_packet(p.get(), 16);
        return p;
    };
    ASSERT_TRUE(queues.Push(0, packet()));
    ASSERT_TRUE(queues.Push(0, packet()));
    // Lane 1 is empty and not ended: lane 0 takes more, up to its hard limit.
    ASSERT_TRUE(queues.Push(0, packet()));
    ASSERT_TRUE(queues.Push(0, packet()));
    std::atomic<bool> pushed{false};
    std::thread producer([&] { pushed = queues.Push(0, packet()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed) << "a lane at its hard limit waits";
    PacketPtr taken;
    ASSERT_EQ(queues.Pop(0, taken), PacketQueues::PopResult::Packet);
    producer.join();
    EXPECT_TRUE(pushed);
    // After one Pop and the waiting Push, lane 0 is back at its hard limit of 4.
    EXPECT_EQ(queues.Size(0), 4u);

    // With lane 1 holding work, lane 0 waits at its soft limit until lane 1 runs dry.
    queues.Reset();
    ASSERT_TRUE(queues.Push(0, packet()));
    ASSERT_TRUE(queues.Push(0, packet()));
    ASSERT_TRUE(queues.Push(1, packet()));
    pushed = false;
    std::thread blocked([&] { pushed = queues.Push(0, packet()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed) << "a full lane waits while the other lane has work";
    ASSERT_EQ(queues.Pop(1, taken), PacketQueues::PopResult::Packet);
    blocked.join();
    EXPECT_TRUE(pushed);

    // A lane at its soft limit, with the other lane holding work, drains to half its limit
    // before the demuxing thread goes on.
    queues.Reset();
    // Soft limit 4 and hard limit 16 for the draining case.
    QueueLimits four{4, 16, 1 << 20};
    PacketQueues halves(2, four);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(halves.Push(0, packet()));
    ASSERT_TRUE(halves.Push(1, packet()));
    pushed = false;
    std::thread draining([&] { pushed = halves.Push(0, packet()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(halves.Pop(0, taken), PacketQueues::PopResult::Packet);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pushed) << "three of four left: not yet";
    ASSERT_EQ(halves.Pop(0, taken), PacketQueues::PopResult::Packet);
    draining.join();
    EXPECT_TRUE(pushed);
    // Four packets, two taken, one pushed: 3 left in lane 0.
    EXPECT_EQ(halves.Size(0), 3u);

    // Abort wakes a reader waiting on an empty lane; pushes fail until Reset.
    std::atomic<int> popped{-1};
    // Waits on lane 1 of the first queues, emptied by the Reset above.
    std::thread reader([&] {
        PacketPtr p;
        popped = static_cast<int>(queues.Pop(1, p));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(popped, -1);
    queues.Abort();
    reader.join();
    EXPECT_EQ(popped, static_cast<int>(PacketQueues::PopResult::Aborted));
    // After Abort every Push fails until Reset.
    EXPECT_FALSE(queues.Push(0, packet()));
    queues.Reset();
    EXPECT_EQ(queues.Size(0), 0u);
    // An end pushed on an empty lane makes the next Pop return End.
    queues.PushEnd(0);
    EXPECT_EQ(queues.Pop(0, taken), PacketQueues::PopResult::End);
}

} // namespace
} // namespace fz::media::ffmpeg
