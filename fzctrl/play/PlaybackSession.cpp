/*
 * Decodes a movie's sound on an audio thread and paces its pictures against the sound clock. The
 * device callback marks a buffer returned and signals its event. The audio thread then claims that
 * buffer, unprepares it, runs decode steps into scratch and writes the result back under
 * deviceLock. In an ADPCM step the clock advances from the bytes consumed, and every picture now
 * due is then delivered. The MP3 record stream carries picture records between its sound frames.
 * Regions are checked with FileHolds before the mapping is read.
 */
#include "fzctrl/play/PlaybackSession.h"

#include "fzctrl/convert/AdpcmCodec.h"
#include "fzctrl/play/CMoviePlayer.h"
#include "fzctrl/play/JpegFrameSearch.h"
#include "fzctrl/play/MovieLayout.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/ui/WindowMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace fz {
namespace {

// A record of the MP3 kind is read only when at least this many bytes of the stream follow it.
constexpr std::uint32_t kMp3RecordWindow = 128;
// A picture of the ADPCM kinds is looked for only while more than this many bytes remain.
constexpr std::uint32_t kVideoSearchWindow = 128;

} // namespace

// A function-local static gives one lock for the whole process, created on first use.
std::mutex& MpegDecoderLock() {
    static std::mutex lock;
    return lock;
}

std::uint32_t TruncateMs(double milliseconds) {
    // The negated test also sends NaN to 0, because every comparison with NaN is false.
    if (!(milliseconds >= 0.0))
        return 0;
    if (milliseconds >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(milliseconds);
}

PlaybackSession::PlaybackSession() {
    for (auto& flag : returned)
        flag = true;
    for (auto& event : events)
        event = std::make_unique<sync::Event>(sync::EventReset::Auto, sync::EventState::Clear);
}

PlaybackSession::~PlaybackSession() {
    if (fileDescriptor >= 0)
        close(fileDescriptor);
}

// fstat reads the current size, so a file that shrank after mapping is noticed; a failing fstat
// counts as not holding.
bool PlaybackSession::FileHolds(std::uint64_t end) const {
    struct stat st {};
    return fstat(fileDescriptor, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= end;
}

const std::uint8_t* PlaybackSession::ReadFrame(std::uint64_t fileOffset, std::uint32_t size) {
    try {
        // The buffer is at least 1 byte so that data() is usable for an empty frame; it only grows
        // and is reused.
        if (frameCopy.size() < std::max(size, 1u))
            frameCopy.resize(std::max(size, 1u));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::uint32_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fileDescriptor, frameCopy.data() + done, size - done,
                                static_cast<off_t>(fileOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        done += static_cast<std::uint32_t>(n);
    }
    return frameCopy.data();
}

std::uint32_t PlaybackSession::DecodeStep(std::uint8_t* out, std::uint32_t capacity) {
    if (audioKind == kAudioKindAdpcm)
        return AdpcmStep(out, capacity);
    if (audioKind == kAudioKindMp3)
        return Mp3Step(out, capacity);
    return 0;
}

std::uint32_t PlaybackSession::AdpcmStep(std::uint8_t* out, std::uint32_t capacity) {
    std::uint32_t n = stepBytes;
    // Each byte holds two 4-bit codes, so n bytes give 2n 16-bit samples, which is 4n bytes of
    // PCM.
    if (std::uint64_t{capacity} < 4ull * n || audioReadPosition > audioLength)
        return 0;
    n = std::min(n, audioLength - audioReadPosition);
    if (n == 0 || !FileHolds(audioDataOffset + audioReadPosition + n))
        return 0;
    // One interleaved code stream through one predictor, whatever the channel count.
    AdpcmDecode(audioData + audioReadPosition, reinterpret_cast<std::int16_t*>(out),
                static_cast<int>(2 * n), &adpcm);
    audioReadPosition += n;
    // Bytes times 2 give samples. Dividing by channels and rate gives seconds: 220 bytes mono at
    // 22050 Hz is 440 samples, 19.95 ms, stored as 19.
    currentTime = TruncateMs(static_cast<double>(audioReadPosition) * 2 * 1000.0 /
                             (static_cast<double>(channels) * sampleRate));
    PaceVideo();
    return 4 * n;
}

void PlaybackSession::PaceVideo() {
    // Delivers frames while the next frame's time has passed and more than the search window
    // remains; one step may deliver several frames.
    while (std::uint64_t{videoReadOffset} + kVideoSearchWindow < videoLength &&
           nextFrameTime < currentTime) {
        FoundFrame frame;
        if (!FileHolds(videoDataOffset + videoLength) ||
            !FindFrame(videoData + videoReadOffset, videoLength - videoReadOffset, frame)) {
            // A missing frame or a shortened file ends the video for good by moving the offset to
            // the end.
            videoReadOffset = videoLength;
            return;
        }
        if (frameCallback) {
            const std::uint8_t* jpeg =
                ReadFrame(videoDataOffset + videoReadOffset + frame.start, frame.size);
            if (jpeg == nullptr) {
                videoReadOffset = videoLength;
                return;
            }
            frameCallback(jpeg, frame.size);
        }
        // The offset skips any bytes before the picture as well as the picture itself.
        videoReadOffset += frame.start + frame.size;
        // Frame times build up as a double rounded down each time: 0 + 66.67 gives 66, then 66 +
        // 66.67 gives 132.
        nextFrameTime = TruncateMs(static_cast<double>(nextFrameTime) + frameDuration);
    }
}

std::uint32_t PlaybackSession::Mp3Step(std::uint8_t* out, std::uint32_t capacity) {
    std::uint32_t total = 0;
    // The step counter advances only on sound frames; picture records are consumed without
    // counting.
    for (std::uint32_t step = 0; step < decodeStepsPerBuffer;) {
        // Running out of room or of stream returns what was decoded so far, which may be 0.
        if (total >= capacity || std::uint64_t{audioReadPosition} + kMp3RecordWindow > fileSize)
            return total;
        const std::uint64_t recordOffset = audioDataOffset + audioReadPosition;
        if (!FileHolds(recordOffset + kMp3RecordWindow))
            return 0;
        const std::uint8_t* record = audioData + audioReadPosition;
        const std::uint32_t remaining = fileSize - audioReadPosition;
        // The first byte gives the record kind: 2 is a picture, 1 is an MPEG audio frame, and
        // anything else ends playback.
        if (record[0] == 2) {
            // The picture's byte count is stored in its bytes 14..17; one that claims more than
            // the stream holds ends playback.
            const std::uint32_t count = ReadLe32(record + 19);
            if (std::uint64_t{count} + 5 > remaining || !FileHolds(recordOffset + 5 + count))
                return 0;
            if (frameCallback) {
                const std::uint8_t* jpeg = ReadFrame(recordOffset + 5, count);
                if (jpeg == nullptr)
                    return 0;
                frameCallback(jpeg, count);
            }
            // A picture record is a 5-byte head followed by `count` picture bytes.
            audioReadPosition += count + 5;
            continue;
        }
        if (record[0] != 1)
            return 0;
        // The lock is held across both the info query and the decode, because the decoder's state
        // is process-wide.
        std::lock_guard lock(MpegDecoderLock());
        MpaFrameInfo info{};
        if (MpaGetInfo(record + 1, static_cast<int>(std::min(remaining - 1, 1u << 30)), info,
                       MpaRemember::Yes) == 0)
            return 0;
        const std::int32_t frameBytes =
            info.header.padding ? info.largeFrameSize : info.smallFrameSize;
        const std::int32_t pcmBytes = info.pcmBytesPerFrame;
        if (frameBytes <= 0 || static_cast<std::uint32_t>(frameBytes) > mp3Staging.size() ||
            static_cast<std::uint32_t>(frameBytes) > remaining - 1 || pcmBytes <= 0 ||
            static_cast<std::uint32_t>(pcmBytes) > capacity - total ||
            !FileHolds(recordOffset + 1 + static_cast<std::uint32_t>(frameBytes)))
            return 0;
        std::memcpy(mp3Staging.data(), record + 1, static_cast<std::size_t>(frameBytes));
        MpaDecodeJob job{};
        job.header = info.header;
        job.bitRate = info.bitRate;
        job.frame = mp3Staging.data();
        job.bytesAvailable = frameBytes;
        job.pcm = reinterpret_cast<std::int16_t*>(out + total);
        if (MpaDecodeFrame(job) == 0)
            return 0;
        // The clock advances by a fixed time per MP3 frame, not by the number of bytes consumed.
        currentTime = currentTime + mp3MsPerFrame;
        audioReadPosition += static_cast<std::uint32_t>(frameBytes) + 1;
        mp3BytesConsumed += static_cast<std::uint32_t>(frameBytes);
        total += static_cast<std::uint32_t>(pcmBytes);
        ++step;
    }
    return total;
}

void PlaybackSession::WaveOutCallback(audio::HWAVEOUT, std::uint32_t message,
                                      std::uintptr_t instance, std::uintptr_t param1,
                                      std::uintptr_t) {
    // Only buffer-done messages that carry both a session and a header are handled; the header's
    // user field is the buffer index.
    if (message != audio::kWomDone || instance == 0 || param1 == 0)
        return;
    auto* session = reinterpret_cast<PlaybackSession*>(instance);
    const std::uintptr_t user = reinterpret_cast<const audio::WaveHeader*>(param1)->user;
    if (user >= kPlaybackBuffers)
        return;
    session->returned[user] = true;
    session->events[user]->Set();
}

void PlaybackSession::AudioThread(std::shared_ptr<PlaybackSession> self) {
    PlaybackSession& s = *self;
    // The waits are the buffer events plus the last event. A wake on the last event, or any index
    // outside the buffers, leaves the loop.
    std::array<sync::Event*, kPlaybackBuffers + 1> waits{};
    for (std::size_t i = 0; i < waits.size(); ++i)
        waits[i] = s.events[i].get();
    while (s.quit == 0) {
        const std::uint32_t signalled = sync::WaitForAny(waits, sync::kInfinite);
        if (s.quit != 0)
            break;
        const std::uint32_t index = signalled - sync::kWaitObject0;
        if (index >= kPlaybackBuffers)
            break;
        // A buffer that comes back while the prefill still runs stays marked returned; Start
        // signals it again once playing has begun.
        if (s.state != kPlayerPlaying || !s.returned[index].exchange(false))
            continue;
        audio::WaveHeader& header = s.headers[index];
        {
            std::lock_guard lock(s.deviceLock);
            if (s.quit != 0 || s.device == nullptr)
                break;
            // A header still prepared from its last write is unprepared before its memory is
            // refilled.
            if ((header.flags & audio::kWhdrPrepared) != 0 &&
                audio::WaveOutUnprepareHeader(s.device, &header, sizeof header) !=
                    audio::MMSYSERR_NOERROR)
                break;
        }
        std::uint32_t bytes = 0;
        for (std::uint16_t step = 0; step < s.decodeStepsPerBuffer; ++step)
            bytes = s.DecodeStep(s.scratch.data(), s.bufferSize);
        // When no more sound can be produced, the window is told synchronously that the movie
        // ended, and then the thread leaves.
        if (bytes == 0) {
            const ui::WindowHandle window = s.notifyWindow;
            if (window != 0)
                ui::SendMessage(window, kEndOfMovieMessage, 0, 0);
            break;
        }
        std::lock_guard lock(s.deviceLock);
        // Quit and the device are checked again under the lock, because a stop may have closed the
        // device during the unlocked decode.
        if (s.quit != 0 || s.device == nullptr)
            break;
        std::memcpy(header.data, s.scratch.data(), bytes);
        header.bufferLength = bytes;
        audio::WaveOutPrepareHeader(s.device, &header, sizeof header);
        audio::WaveOutWrite(s.device, &header, sizeof header);
    }
    // On exit the clock jumps to the total time, the ended event is signalled and quit is raised.
    s.currentTime = s.totalTime;
    s.events[kAudioThreadEndedEvent]->Set();
    s.quit = 1;
}

} // namespace fz
