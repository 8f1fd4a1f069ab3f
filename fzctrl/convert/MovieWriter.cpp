/*
 * Builds the movie from the two intermediate files. It counts the images in the mapped frame file,
 * checks the sound file, writes a first head, copies the frame records and pads the video to 4
 * bytes. It then writes the audio data header, resamples and encodes the sound through a scratch
 * file, and finally rewrites the head with the real sizes before Commit. Every failure returns
 * false before Commit, and the abandon flag is polled both while records are copied and while the
 * sound is resampled.
 */
#include "fzctrl/convert/MovieWriter.h"

#include "fzctrl/convert/CMemoryMapper.h"
#include "fzctrl/convert/CWaveFileHandler.h"
#include "fzctrl/convert/CountImages.h"
#include "fzctrl/convert/MovieContainer.h"
#include "fzctrl/convert/MovieSound.h"
#include "fzctrl/convert/ReplacementFile.h"
#include "platform/ui/MessageBox.h"

#include <limits>
#include <memory>

namespace fz {
namespace {

constexpr std::size_t kRecordPeek = 20; // the two numbers and the first 12 image bytes
// A record must hold at least the 12 image bytes already peeked, so the rest still to read is
// never negative.
constexpr std::uint32_t kMinRecordImage = 12;

bool CanOpenForReading(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr)
        return false;
    std::fclose(stream);
    return true;
}

struct CopiedRecords {
    std::uint64_t videoSize = 0; // V before the padding
    std::uint32_t count = 0;
};

// Copies the frame records from `frames` to `out` through `buffer` (kMovieCopyBufferSize
// bytes). Nothing on a write or read error; a short read or a record of an impossible length
// ends the copy.
std::optional<CopiedRecords> CopyFrameRecords(std::FILE* frames, std::FILE* out,
                                              std::uint8_t* buffer,
                                              const std::atomic<bool>* abandon) {
    CopiedRecords copied;
    for (;;) {
        if (abandon != nullptr && abandon->load())
            return std::nullopt;
        // A short peek is the normal end of the file. Whether a read error happened is decided by
        // ferror after the loop.
        if (std::fread(buffer, 1, kRecordPeek, frames) != kRecordPeek)
            break;
        const std::uint32_t length = ReadLe32(buffer + 4);
        // The upper bound keeps the 8 header bytes plus the image inside the copy buffer. A length
        // outside the range ends the copy as if the file ended there.
        if (length < kMinRecordImage || length > kMovieCopyBufferSize - 8)
            break;
        const std::size_t rest = length - kMinRecordImage;
        if (std::fread(buffer + kRecordPeek, 1, rest, frames) != rest)
            break;
        if (!WriteAll(out, buffer, 8 + static_cast<std::size_t>(length)))
            return std::nullopt;
        copied.videoSize += 8 + static_cast<std::uint64_t>(length);
        // The count saturates: the record that would make it wrap is written and added to the
        // video size, but it is not counted, and the copy stops.
        if (copied.count == std::numeric_limits<std::uint32_t>::max())
            break;
        ++copied.count;
    }
    if (std::ferror(frames) != 0)
        return std::nullopt;
    return copied;
}

// The length in ms of D bytes of 16-bit sound: D x 1000 / (channels x rate x 2), truncated.
std::int32_t SoundLengthMs(std::uint32_t dataSize, const PcmSoundFormat& format) {
    // For example, 176400 bytes of two-channel 44100 Hz sound give 176400 x 1000 / 176400 = 1000
    // ms.
    const double ms = static_cast<double>(dataSize) * 1000.0 /
                      (static_cast<double>(format.channels) * format.sampleRate * 2.0);
    if (ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

struct FileCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool WriteMovie(ConvertParams& snapshot, const std::string& target, const std::string& frameFile,
                const std::string& soundFile, const std::atomic<bool>* abandon) {
    if (!CanOpenForReading(frameFile) || !CanOpenForReading(soundFile))
        return false;

    std::uint32_t images = 0;
    std::uint32_t largest = 0;
    {
        // The mapping lives only for the scan. Releasing pages behind the scan keeps resident
        // memory bounded, and a frame file that cannot be mapped simply counts 0 images.
        CMemoryMapper mapper;
        if (mapper.Open(frameFile))
            images = CountImages(mapper.Data(), mapper.Size(), &largest,
                                 [&](std::size_t at) { mapper.ReleaseBefore(at); });
    }
    snapshot.largestFrame = static_cast<std::int32_t>(
        std::min<std::uint32_t>(largest, std::numeric_limits<std::int32_t>::max()));

    CWaveFileHandler wave;
    try {
        wave.OpenForRead(soundFile);
    } catch (const CWaveFileError&) {
        return false;
    }
    const std::optional<PcmSoundFormat> format = ReadPcmSoundFormat(wave);
    if (!format)
        return false;
    std::uint32_t dataSize = 0;
    const std::uint8_t* pcm = wave.GetData(dataSize);
    snapshot.audioLengthMs = SoundLengthMs(dataSize, *format);

    UniqueFile frames(std::fopen(frameFile.c_str(), "rb"));
    if (!frames)
        return false;
    ReplacementFile movie;
    if (!movie.Create(target))
        return false;
    std::FILE* out = movie.Stream();
    auto buffer = std::make_unique<std::uint8_t[]>(kMovieCopyBufferSize);

    MovieHead head;
    // 10000 ms of sound over 250 images gives 40 ms per frame. With no images the duration is 0
    // rather than a division by zero.
    head.frameDurationMs =
        images == 0 ? 0 : static_cast<std::uint32_t>(snapshot.audioLengthMs) / images;
    head.largestFrame = static_cast<std::uint32_t>(snapshot.largestFrame);
    head.frameCount = images;
    head.videoStartOffsetMs = static_cast<std::uint32_t>(snapshot.videoStartOffsetMs);
    head.width = static_cast<std::uint32_t>(snapshot.width);
    head.height = static_cast<std::uint32_t>(snapshot.height);
    // This head is provisional. The file size, video size, audio size and copied record count are
    // filled in later, and the head is written again once the whole file is in place.
    if (!WriteAll(out, EncodeMovieHead(head).data(), kMovieFirstRecordOffset))
        return false;

    const std::optional<CopiedRecords> copied =
        CopyFrameRecords(frames.get(), out, buffer.get(), abandon);
    frames.reset();
    if (!copied)
        return false;
    std::uint64_t videoSize = copied->videoSize;
    // Video data is padded with zeros to a multiple of 4: 1030 bytes get 2 padding bytes and count
    // as 1032.
    if (videoSize % 4 != 0) {
        static constexpr std::uint8_t kZeros[4] = {};
        const std::size_t padding = 4 - videoSize % 4;
        if (!WriteAll(out, kZeros, padding))
            return false;
        videoSize += padding;
    }
    if (!WriteAll(out, EncodeMovieAudioDataHeader().data(), kMovieDataChunkHeaderSize))
        return false;

    std::optional<EncodedMovieSound> sound;
    {
        DriveCScratchFile resampled;
        if (!resampled.Create("TempAudioFile_"))
            return false;
        UniqueFile scratch(std::fopen(resampled.Path().c_str(), "wb"));
        // The progress callback releases the sample pages already resampled. The scratch file's
        // fclose is checked, so a buffered write that only fails on closing still counts as a
        // failure before the file is reopened by path.
        if (!scratch ||
            !WriteResampledSoundFile(
                scratch.get(), {pcm, dataSize}, *format, abandon,
                [&](std::size_t at) { wave.ReleaseDataBefore(static_cast<std::uint32_t>(at)); }) ||
            std::fclose(scratch.release()) != 0)
            return false;
        sound = EncodeResampledSoundFile(resampled.Path());
        if (!sound) {
            ui::MessageBox(0, "Can not open this file", "", ui::kMbOk);
            return false;
        }
    }
    // The copy buffer is not needed once the frame records are copied.
    buffer.reset();

    const auto waveHeader = EncodeMovieWaveHeader(sound->channels, sound->frames,
                                                  static_cast<std::uint32_t>(sound->data.size()));
    if (!WriteAll(out, waveHeader.data(), waveHeader.size()) ||
        !WriteAll(out, sound->data.data(), sound->data.size()))
        return false;

    // The size is taken from the end of the written file, and any size that does not fit 32 bits
    // fails.
    if (std::fseek(out, 0, SEEK_END) != 0)
        return false;
    const long fileSize = std::ftell(out);
    if (fileSize < 0 ||
        static_cast<std::uint64_t>(fileSize) > std::numeric_limits<std::uint32_t>::max())
        return false;
    head.fileSize = static_cast<std::uint32_t>(fileSize);
    head.videoSize = static_cast<std::uint32_t>(videoSize);
    // The audio size is whatever the file holds beyond the fixed part and the padded video.
    head.audioSize = static_cast<std::uint32_t>(static_cast<std::uint64_t>(fileSize) -
                                                kMovieFixedSize - videoSize);
    // The rewritten head carries the number of records actually copied. That number can be smaller
    // than the images scanned when the copy ended early.
    head.frameCount = copied->count;
    if (std::fseek(out, 0, SEEK_SET) != 0 ||
        !WriteAll(out, EncodeMovieHead(head).data(), kMovieFirstRecordOffset))
        return false;
    return movie.Commit();
}

} // namespace fz
