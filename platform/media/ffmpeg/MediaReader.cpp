/*
 * Runs the decoding pipeline behind the source filter. One demuxing thread sorts the packets of
 * the delivered streams into two bounded PacketQueues lanes. One thread per delivered stream
 * decodes its lane into a DecodeAheadQueue, which the pins drain through NextPicture and
 * NextSound. Start resets every queue and launches the threads, Abort wakes every wait, and Stop
 * joins the threads and records the resume point. The given-up-to counters, written on the pins'
 * threads, let that resume point be the earliest time not yet handed out, rather than wherever the
 * discarded queues had reached.
 */
#include "platform/media/ffmpeg/MediaReader.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace fz::media::ffmpeg {
namespace {

// Sizes the picture queue from the byte budget at 3 bytes per pixel, clamped to 2..8 pictures. For
// example, 1920x1080 costs 6,220,800 bytes, so a budget of 33,554,432 allows 5. A zero or negative
// size counts as 1, so the division never sees zero.
std::size_t PicturesAheadFor(int width, int height, const SourceLimits& limits) {
    const std::size_t picture =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::max(width, 1)) *
                                     static_cast<std::size_t>(std::max(height, 1)) * 3);
    return std::clamp<std::size_t>(limits.picturesAheadBytes / picture, 2, 8);
}

} // namespace

// Two lanes, indexed by kVideoLane and kAudioLane, share the queue limits from SourceLimits.
MediaReader::MediaReader(std::unique_ptr<MediaInput> input, const SourceLimits& limits)
    : limits_(limits)
    , input_(std::move(input))
    , queues_(2, limits.queues) {}

// Abort comes before Stop, so any thread blocked in a queue wakes and the joins in Stop can
// return.
MediaReader::~MediaReader() {
    Abort();
    Stop();
}

std::unique_ptr<MediaReader> MediaReader::OpenFile(const std::string& path,
                                                   const SourceLimits& limits, std::string* error,
                                                   OpenFailure* failure) {
    std::unique_ptr<MediaInput> input = MediaInput::OpenFile(path, limits, error, failure);
    if (!input)
        return nullptr;
    // The constructor is private, hence new rather than make_unique. A reader whose decoders all
    // fail is destroyed on return.
    std::unique_ptr<MediaReader> reader(new MediaReader(std::move(input), limits));
    return reader->OpenDecoders(error, failure) ? std::move(reader) : nullptr;
}

std::unique_ptr<MediaReader> MediaReader::OpenMemory(std::span<const std::uint8_t> bytes,
                                                     const SourceLimits& limits, std::string* error,
                                                     OpenFailure* failure) {
    std::unique_ptr<MediaInput> input = MediaInput::OpenMemory(bytes, limits, error, failure);
    if (!input)
        return nullptr;
    std::unique_ptr<MediaReader> reader(new MediaReader(std::move(input), limits));
    return reader->OpenDecoders(error, failure) ? std::move(reader) : nullptr;
}

bool MediaReader::OpenDecoders(std::string* error, OpenFailure* failure) {
    std::string videoError;
    std::string audioError;
    // A stream that fails to open is dropped without failing the reader. Only when neither decoder
    // opens does OpenDecoders fail, reporting the video error in preference to the audio one.
    if (input_->VideoStream() >= 0) {
        video_ = VideoStreamDecoder::Open(input_->Stream(input_->VideoStream()), input_->Origin(),
                                          limits_, queues_, kVideoLane, &videoError);
        if (video_) {
            // The converter and the picture queue are created only when the video decoder opens.
            converter_ = std::make_shared<PictureConverter>(video_->Width(), video_->Height());
            pictures_ = std::make_unique<DecodeAheadQueue<DecodedPicture>>(
                PicturesAheadFor(video_->Width(), video_->Height(), limits_));
        }
    }
    if (input_->AudioStream() >= 0) {
        audio_ = AudioStreamDecoder::Open(input_->Stream(input_->AudioStream()), input_->Origin(),
                                          limits_, queues_, kAudioLane, &audioError);
        if (audio_)
            sound_ = std::make_unique<DecodeAheadQueue<PcmBlock>>(limits_.soundBlocksAhead);
    }
    deliverVideo_ = video_ != nullptr;
    deliverAudio_ = audio_ != nullptr;
    if (video_ || audio_)
        return true;
    if (error != nullptr)
        *error = !videoError.empty() ? videoError : audioError;
    if (failure != nullptr)
        *failure = OpenFailure::NoDecodableStream;
    return false;
}

void MediaReader::SetDelivered(bool video, bool audio) {
    // A stream without a decoder can never be switched on.
    deliverVideo_ = video && video_;
    deliverAudio_ = audio && audio_;
}

void MediaReader::Start() {
    if (demuxer_.joinable())
        return;
    // After a Stop, the discarded queues no longer match the input's read position, so the input
    // is first sought back to startPosition_. Seek is allowed here because the demuxer is not
    // running.
    if (resumeBySeek_) {
        resumeBySeek_ = false;
        Seek(startPosition_);
    }
    // Reset also clears the queues' abort flag and end marks, so it must run before the end marks
    // are pushed below.
    queues_.Reset();
    if (pictures_)
        pictures_->Reset();
    if (sound_)
        sound_->Reset();
    aborted_ = false;
    // -1 means nothing has been given out in this run, and Stop then falls back to startPosition_.
    videoGivenUpTo_ = -1;
    audioGivenUpTo_ = -1;
    // A lane nobody reads counts as ended, so it never holds the others back.
    if (!deliverVideo_) {
        queues_.PushEnd(kVideoLane);
        if (pictures_)
            pictures_->PushEnd();
    }
    if (!deliverAudio_) {
        queues_.PushEnd(kAudioLane);
        if (sound_)
            sound_->PushEnd();
    }
    // Named, so that a profiler or debugger tells the source's threads apart.
    demuxer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "fz-demux");
        Demux();
    });
    // Decoding threads start only for delivered streams. The other lanes are already ended, so
    // they never hold the demuxer back.
    if (deliverVideo_)
        pictureDecoder_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "fz-video-decode");
            DecodePictures();
        });
    if (deliverAudio_)
        soundDecoder_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "fz-sound-decode");
            DecodeSound();
        });
}

void MediaReader::AbortQueues() {
    queues_.Abort();
    if (pictures_)
        pictures_->Abort();
    if (sound_)
        sound_->Abort();
}

void MediaReader::Abort() {
    // The flag is set before the queues wake, so a woken thread sees it.
    aborted_ = true;
    AbortQueues();
}

void MediaReader::Stop() {
    if (!demuxer_.joinable())
        return;
    // Aborting again here lets the joins finish even when no Abort came first.
    aborted_ = true;
    AbortQueues();
    for (std::thread* thread : {&pictureDecoder_, &soundDecoder_, &demuxer_})
        if (thread->joinable())
            thread->join();
    queues_.Reset();
    if (pictures_)
        pictures_->Reset();
    if (sound_)
        sound_->Reset();
    // Queued packets are gone: the next start goes back to the earliest time not given out.
    std::int64_t resume = -1;
    for (const auto* given :
         {deliverVideo_ ? &videoGivenUpTo_ : nullptr, deliverAudio_ ? &audioGivenUpTo_ : nullptr}) {
        if (given == nullptr)
            continue;
        // Only delivered streams count. For example, video given out up to 50,000,000 and audio
        // not yet given out, from a start of 20,000,000, resumes at 20,000,000.
        const std::int64_t upTo = given->load() < 0 ? startPosition_ : given->load();
        resume = resume < 0 ? upTo : std::min(resume, upTo);
    }
    startPosition_ = std::max<std::int64_t>(0, resume);
    resumeBySeek_ = true;
}

bool MediaReader::Seek(std::int64_t position) {
    // Refused while running, because the demuxing thread reads the same input.
    if (demuxer_.joinable())
        return false;
    position = std::max<std::int64_t>(0, position);
    const bool sought = input_->Seek(position);
    if (!sought)
        return false;
    // Each decoder that exists restarts at the new position, whether or not it is delivered.
    if (video_)
        video_->Restart(position);
    if (audio_)
        audio_->Restart(position);
    startPosition_ = position;
    // An explicit seek cancels the pending resume seek.
    resumeBySeek_ = false;
    return true;
}

void MediaReader::Demux() {
    // Undelivered streams get index -1, so their packets fall through to the skip below.
    const int videoIndex = deliverVideo_ ? input_->VideoStream() : -1;
    const int audioIndex = deliverAudio_ ? input_->AudioStream() : -1;
    std::int64_t packets = 0;
    int retries = 0;
    while (!aborted_) {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            break;
        const int read = input_->ReadPacket(*packet);
        // EAGAIN is retried after 2 ms sleeps. The 1000th consecutive one falls through to the
        // read < 0 check and ends demuxing.
        if (read == AVERROR(EAGAIN) && ++retries < 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (read < 0)
            break; // the end of the file, or a read error: what was read is delivered
        retries = 0;
        std::size_t lane;
        if (packet->stream_index == videoIndex)
            lane = kVideoLane;
        else if (packet->stream_index == audioIndex)
            lane = kAudioLane;
        else
            continue;
        // Push fails only after an abort. The thread then returns without end marks, and consumers
        // see Aborted instead.
        if (!queues_.Push(lane, std::move(packet)))
            return;
        // maxPackets caps the packets queued per run, with 0 meaning no cap. Reaching the cap ends
        // both lanes like the end of the file.
        if (limits_.maxPackets > 0 && ++packets >= limits_.maxPackets)
            break;
    }
    // End marks go behind the queued packets, so the decoders drain everything already read before
    // they see the end.
    queues_.PushEnd(kVideoLane);
    queues_.PushEnd(kAudioLane);
}

// The decoding threads: each decodes its stream into its queue until the end (queued behind
// the decoded items) or an abort. Before decoding from an empty packet lane, where it may wait,
// it lets its pin take what is decoded already.
void MediaReader::DecodePictures() {
    for (;;) {
        if (queues_.Size(kVideoLane) == 0)
            pictures_->Flush();
        DecodedPicture picture;
        const DecodeResult result = video_->Next(picture);
        if (result == DecodeResult::Aborted)
            return;
        if (result == DecodeResult::End) {
            pictures_->PushEnd();
            return;
        }
        // Push fails only when the queue is aborted.
        if (!pictures_->Push(std::move(picture)))
            return;
    }
}

void MediaReader::DecodeSound() {
    for (;;) {
        if (queues_.Size(kAudioLane) == 0)
            sound_->Flush();
        PcmBlock block;
        const DecodeResult result = audio_->Next(block);
        if (result == DecodeResult::Aborted)
            return;
        if (result == DecodeResult::End) {
            sound_->PushEnd();
            return;
        }
        if (!sound_->Push(std::move(block)))
            return;
    }
}

DecodeResult MediaReader::NextPicture(DecodedPicture& picture) {
    // Returns Aborted without touching the queue after Abort, until Start clears the flag.
    if (!video_ || aborted_)
        return DecodeResult::Aborted;
    const DecodeResult result = pictures_->Pop(picture);
    // Records the stop time of the last picture handed out; Stop resumes from the earliest such
    // time over the delivered streams.
    if (result == DecodeResult::Frame)
        videoGivenUpTo_ = picture.stop;
    return result;
}

DecodeResult MediaReader::NextSound(PcmBlock& block) {
    if (!audio_ || aborted_)
        return DecodeResult::Aborted;
    const DecodeResult result = sound_->Pop(block);
    if (result == DecodeResult::Frame)
        audioGivenUpTo_ = block.stop;
    return result;
}

} // namespace fz::media::ffmpeg
