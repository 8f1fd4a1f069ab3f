// Writes a clip through libavformat and libavcodec: one encoder per stream, frames interleaved
// by time, the encoders drained at the end.
#include "tools/mediagen/ClipGenerator.h"
#include "tools/mediagen/NaturalPicture.h"
#include "tools/mediagen/TestPattern.h"

#include <cmath>
#include <memory>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

namespace fz::mediagen {
namespace {

// FFmpeg's encoder for each codec of the kinds table (the table names the decoders).
const char* EncoderName(std::string_view codec) {
    // The table names decoders; for MP3 the encoder is libmp3lame. Every other name in the table
    // is passed through as the encoder's name.
    if (codec == "mp3")
        return "libmp3lame";
    if (codec.empty())
        return nullptr;
    return codec.data(); // the table's names are literals, so they end in a zero byte
}

// PCM gets 0 because its rate follows from the sample format. Codecs not named here get 64 kbit/s
// per channel: stereo WMA gives 128000.
std::int64_t AudioBitRate(std::string_view codec, int channels) {
    if (codec == "ac3")
        return 384000;
    if (codec == "mp2")
        return 192000;
    if (codec.starts_with("pcm"))
        return 0;
    return 64000 * channels;
}

std::string AvError(int code) {
    // The buffer starts zeroed, so the string is terminated even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FormatContextDeleter {
    void operator()(AVFormatContext* format) const {
        // pb is closed only when Write opened it and the format uses a file. After a successful
        // Write, avio_closep has already set it to null, so the file is not closed twice.
        if (format->pb != nullptr && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

// One encoded stream of the clip.
struct Stream {
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    FramePtr frame;
    // Counts in the encoder's time base (one picture for video, one sample for sound), so the same
    // value serves as the frame's pts.
    std::int64_t next = 0;  // next picture or sample index
    std::int64_t total = 0; // pictures or samples to write
    // Set once the encoder reports end of stream after being flushed with a null frame.
    bool drained = false;
};

// Used once per clip. Write validates the options, opens the streams, sends pictures and sound by
// time order, then drains the encoders and writes the trailer. info_ refers to the static kinds
// table, so it never dangles.
class ClipWriter {
public:
    ClipWriter(const std::filesystem::path& path, const ClipOptions& options)
        : path_(path)
        , options_(options)
        , info_(KindInfo(options.kind)) {}

    bool Write(std::string& error);

private:
    // A code of 0 means there is no FFmpeg error to add. Returning false lets callers write
    // `return Fail(...)`.
    bool Fail(std::string& error, const std::string& what, int code = 0) {
        error = code != 0 ? what + ": " + AvError(code) : what;
        return false;
    }
    bool OpenVideo(std::string& error);
    bool OpenAudio(std::string& error);
    bool EncodeVideoFrame(std::string& error);
    bool EncodeAudioFrame(std::string& error);
    bool Send(Stream& stream, const AVFrame* frame, std::string& error);
    void FillAudio(AVFrame& frame, std::int64_t first, int count);

    std::filesystem::path path_;
    ClipOptions options_;
    const ClipKindInfo& info_;
    FormatContextPtr format_;
    Stream video_;
    Stream audio_;
    // Allocated at construction; Write reports a null packet as out of memory before anything else
    // is done.
    PacketPtr packet_{av_packet_alloc()};
    std::unique_ptr<NaturalScene> scene_; // with natural content only
    // -1 matches no picture index, because indices start at 0.
    std::int64_t markerFrame_ = -1;
    // Stays -1 when there is no marker or no sound stream.
    std::int64_t clickSample_ = -1;
    // AVI stores no time stamps, so an encoder's priming samples (MP3, AC-3) would put the sound
    // late against the pictures. There the encoder is fed the signal this many samples ahead,
    // and its packets start at 0: the decoded sound then matches the pictures sample for sample
    // after the priming.
    std::int64_t audioLead_ = 0;
};

bool ClipWriter::OpenVideo(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(info_.videoCodec));
    if (codec == nullptr)
        return Fail(error, "no encoder " + std::string(info_.videoCodec));
    video_.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext& c = *video_.encoder;
    c.width = options_.width;
    c.height = options_.height;
    // A time base of one picture makes pts a picture index: 30000/1001 per second gives a time
    // base of 1001/30000.
    c.time_base = AVRational{options_.frameRateDen, options_.frameRateNum};
    c.framerate = AVRational{options_.frameRateNum, options_.frameRateDen};
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    // The default is the frame rate rounded to the nearest whole number: (30000 + 500) / 1001 =
    // 30, so there is one key frame per second.
    c.gop_size = options_.keyFrameInterval > 0
                     ? options_.keyFrameInterval
                     : std::max(1, (options_.frameRateNum + options_.frameRateDen / 2) /
                                       options_.frameRateDen);
    // Without B-frames, packets leave the encoder in presentation order.
    c.max_b_frames = 0;
    // With the pattern, 640 × 480 × 25 / 3 = 2,560,000 bit/s; with natural content, /4 gives
    // 1,920,000. Small pictures are raised to at least 200000: 160 × 120 × 25 / 3 = 160000 becomes
    // 200000.
    c.bit_rate = options_.videoBitRate > 0
                     ? options_.videoBitRate
                     : std::max<std::int64_t>(
                           200000, std::int64_t{options_.width} * options_.height *
                                       options_.frameRateNum / options_.frameRateDen /
                                       (options_.content == ClipContent::Natural ? 4 : 3));
    if (info_.videoCodec == "mpeg1video") {
        // The system stream's buffer model needs a declared decoder buffer and peak rate.
        c.rc_max_rate = c.bit_rate * 2;
        c.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c.bit_rate, 1835008));
    }
    c.thread_count = 1;
    // Formats that ask for global headers get the codec headers in the stream's extradata instead
    // of inside the packets.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(&c, codec, nullptr); code < 0)
        return Fail(error, "cannot open the " + std::string(codec->name) + " encoder", code);
    // The stream is added after avcodec_open2, so the parameters copied into codecpar include
    // whatever the opened encoder set.
    video_.stream = avformat_new_stream(format_.get(), nullptr);
    if (video_.stream == nullptr)
        return Fail(error, "cannot add a video stream");
    // This time base is only a request; the muxer may change it in avformat_write_header, which is
    // why Send rescales every packet.
    video_.stream->time_base = c.time_base;
    video_.stream->avg_frame_rate = c.framerate;
    avcodec_parameters_from_context(video_.stream->codecpar, &c);
    video_.frame.reset(av_frame_alloc());
    video_.frame->format = c.pix_fmt;
    video_.frame->width = c.width;
    video_.frame->height = c.height;
    // One picture buffer is allocated here and reused for every frame.
    if (const int code = av_frame_get_buffer(video_.frame.get(), 0); code < 0)
        return Fail(error, "cannot allocate a picture", code);
    video_.total = FrameCount(options_);
    if (options_.content == ClipContent::Natural)
        scene_ = std::make_unique<NaturalScene>(options_.width, options_.height);
    return true;
}

bool ClipWriter::OpenAudio(std::string& error) {
    const char* name = EncoderName(info_.audioCodec);
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr)
        return Fail(error, "no encoder " + std::string(name));
    audio_.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext& c = *audio_.encoder;
    c.sample_rate = info_.sampleRate;
    // Six channels use the 5.1 layout; other counts take FFmpeg's default layout for that count.
    if (info_.channels == 6)
        c.ch_layout = AV_CHANNEL_LAYOUT_5POINT1;
    else
        av_channel_layout_default(&c.ch_layout, info_.channels);
    c.sample_fmt = AV_SAMPLE_FMT_NONE;
    // Takes the first format in the encoder's list that FillAudio can write. `continue` skips an
    // unknown format, the first break leaves the switch, and the second break leaves the loop. An
    // encoder with no list ends with no format and fails.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        switch (*f) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            c.sample_fmt = *f;
            break;
        default:
            continue;
        }
        break;
    }
    if (c.sample_fmt == AV_SAMPLE_FMT_NONE)
        return Fail(error, "the " + std::string(codec->name) + " encoder takes no known format");
    c.bit_rate = AudioBitRate(info_.audioCodec, info_.channels);
    // One sample per tick, so pts counts samples.
    c.time_base = AVRational{1, info_.sampleRate};
    c.thread_count = 1;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(&c, codec, nullptr); code < 0)
        return Fail(error, "cannot open the " + std::string(codec->name) + " encoder", code);
    audio_.stream = avformat_new_stream(format_.get(), nullptr);
    if (audio_.stream == nullptr)
        return Fail(error, "cannot add a sound stream");
    audio_.stream->time_base = c.time_base;
    avcodec_parameters_from_context(audio_.stream->codecpar, &c);
    const bool anyLength = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    audio_.frame.reset(av_frame_alloc());
    audio_.frame->format = c.sample_fmt;
    audio_.frame->sample_rate = c.sample_rate;
    av_channel_layout_copy(&audio_.frame->ch_layout, &c.ch_layout);
    // Encoders with a fixed frame size (1152 samples for MP3) get exactly that size. Encoders that
    // accept any length, or report no size, get 1024.
    audio_.frame->nb_samples = (c.frame_size > 0 && !anyLength) ? c.frame_size : 1024;
    if (const int code = av_frame_get_buffer(audio_.frame.get(), 0); code < 0)
        return Fail(error, "cannot allocate a sound buffer", code);
    // For example, 2.0 s at 44100 Hz gives 88200 samples.
    audio_.total = std::llround(options_.durationSeconds * info_.sampleRate);
    if (info_.muxer == "avi")
        audioLead_ = c.initial_padding;
    return true;
}

// Writes every one of the frame's nb_samples and puts the same value in each channel. The signal
// is read audioLead_ samples ahead of the frame's position.
void ClipWriter::FillAudio(AVFrame& frame, std::int64_t first, int count) {
    const int channels = frame.ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < frame.nb_samples; ++i) {
        // Past the end of the clip (the padding of a fixed-size last frame) is silence.
        const float value = i < count
                                ? SoundValue(first + i + audioLead_, info_.sampleRate,
                                             options_.toneHz, options_.toneAmplitude, clickSample_)
                                : 0.0f;
        for (int ch = 0; ch < channels; ++ch) {
            const int plane = planar ? ch : 0;
            // Planar formats keep each channel in its own plane. Interleaved ones alternate
            // channels in plane 0: in stereo, sample 3 of channel 1 is at index 7.
            const int index = planar ? i : i * channels + ch;
            std::uint8_t* base = frame.extended_data[plane];
            switch (format) {
            case AV_SAMPLE_FMT_U8:
                // Unsigned 8-bit is centred on 128: 0.0 gives 128, 1.0 gives 255 and −1.0 gives 1.
                base[index] = static_cast<std::uint8_t>(std::lround(value * 127.0f) + 128);
                break;
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<std::int16_t*>(base)[index] =
                    static_cast<std::int16_t>(std::lround(value * 32767.0f));
                break;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                reinterpret_cast<std::int32_t*>(base)[index] =
                    static_cast<std::int32_t>(std::lround(value * 2147483520.0));
                break;
            default:
                // Only FLT and FLTP reach this branch, because OpenAudio picks no other format.
                reinterpret_cast<float*>(base)[index] = value;
                break;
            }
        }
    }
}

// A null frame flushes the encoder. The loop then writes every packet that is ready. EAGAIN means
// the encoder needs more input, and EOF means it is fully drained.
bool ClipWriter::Send(Stream& stream, const AVFrame* frame, std::string& error) {
    if (const int code = avcodec_send_frame(stream.encoder.get(), frame); code < 0)
        return Fail(error, "cannot encode", code);
    for (;;) {
        const int code = avcodec_receive_packet(stream.encoder.get(), packet_.get());
        if (code == AVERROR(EAGAIN))
            return true;
        if (code == AVERROR_EOF) {
            stream.drained = true;
            return true;
        }
        if (code < 0)
            return Fail(error, "cannot encode", code);
        // Moves sound packets later by the lead, so a first packet stamped −N by an encoder with N
        // priming samples starts at 0.
        if (&stream == &audio_ && audioLead_ > 0) {
            packet_->pts += audioLead_;
            packet_->dts += audioLead_;
        }
        // Converts from the encoder's time base to whatever time base the muxer kept for the
        // stream.
        av_packet_rescale_ts(packet_.get(), stream.encoder->time_base, stream.stream->time_base);
        packet_->stream_index = stream.stream->index;
        // av_interleaved_write_frame takes the packet's data and leaves packet_ blank, so the same
        // packet can be received into again.
        if (const int written = av_interleaved_write_frame(format_.get(), packet_.get());
            written < 0)
            return Fail(error, "cannot write " + path_.string(), written);
    }
}

bool ClipWriter::EncodeVideoFrame(std::string& error) {
    AVFrame& frame = *video_.frame;
    // The encoder may still hold a reference to the previous picture; making the frame writable
    // keeps that picture from being drawn over.
    if (const int code = av_frame_make_writable(&frame); code < 0)
        return Fail(error, "cannot allocate a picture", code);
    const bool white = video_.next == markerFrame_;
    if (scene_)
        scene_->Draw(frame, video_.next, white);
    else
        DrawPicture(frame, video_.next, white);
    frame.pts = video_.next;
    ++video_.next;
    return Send(video_, &frame, error);
}

bool ClipWriter::EncodeAudioFrame(std::string& error) {
    AVFrame& frame = *audio_.frame;
    if (const int code = av_frame_make_writable(&frame); code < 0)
        return Fail(error, "cannot allocate a sound buffer", code);
    // The last frame holds only the samples left. With 88200 samples in 1152-sample frames, 76
    // full frames carry 87552, leaving 648.
    const auto count =
        static_cast<int>(std::min<std::int64_t>(frame.nb_samples, audio_.total - audio_.next));
    const bool shortLast = audio_.encoder->codec->capabilities &
                           (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME);
    const int full = frame.nb_samples;
    // Encoders that accept a short last frame get exactly `count` samples. The others get a full
    // frame whose tail FillAudio fills with silence.
    if (shortLast)
        frame.nb_samples = count;
    FillAudio(frame, audio_.next, count);
    frame.pts = audio_.next;
    audio_.next += count;
    const bool sent = Send(audio_, &frame, error);
    // Restores the allocated size, so the next frame is filled and sent at full length.
    frame.nb_samples = full;
    return sent;
}

bool ClipWriter::Write(std::string& error) {
    const std::string target = path_.string();
    // Rejects odd sizes, sizes below 16 and sizes above 4096, before any FFmpeg call.
    if (options_.width < 16 || options_.height < 16 || options_.width % 2 != 0 ||
        options_.height % 2 != 0 || options_.width > 4096 || options_.height > 4096)
        return Fail(error, "the picture size must be even, 16 to 4096");
    if (options_.frameRateNum <= 0 || options_.frameRateDen <= 0 ||
        options_.frameRateNum > 240 * options_.frameRateDen)
        return Fail(error, "the frame rate must be above 0 and at most 240");
    // Written as !(d > 0.0), so a NaN duration is rejected too.
    if (!(options_.durationSeconds > 0.0) || options_.durationSeconds > 24 * 3600.0)
        return Fail(error, "the duration must be above 0 and at most a day");
    if (packet_ == nullptr)
        return Fail(error, "out of memory");
    AVFormatContext* raw = nullptr;
    const std::string muxer(info_.muxer);
    if (const int code =
            avformat_alloc_output_context2(&raw, nullptr, muxer.c_str(), target.c_str());
        code < 0 || raw == nullptr)
        return Fail(error, "no output format " + muxer, code);
    format_.reset(raw);
    if (!info_.videoCodec.empty() && !OpenVideo(error))
        return false;
    if (!info_.audioCodec.empty() && !OpenAudio(error))
        return false;
    // Computed after the streams are opened, so the click is only set when a sound encoder exists.
    // Marker picture 12 at 25 per second and 44100 Hz gives av_rescale(12, 44100, 25) = 21168.
    markerFrame_ = MarkerFrameIndex(options_);
    if (markerFrame_ >= 0 && audio_.encoder)
        clickSample_ = av_rescale(markerFrame_ * options_.frameRateDen, info_.sampleRate,
                                  options_.frameRateNum);
    // The file is opened only after every stream exists, because the header written next describes
    // them.
    if (const int code = avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE); code < 0)
        return Fail(error, "cannot create " + target, code);
    if (const int code = avformat_write_header(format_.get(), nullptr); code < 0)
        return Fail(error, "cannot write the header of " + target, code);
    for (;;) {
        const bool videoLeft = video_.encoder && video_.next < video_.total;
        const bool audioLeft = audio_.encoder && audio_.next < audio_.total;
        if (!videoLeft && !audioLeft)
            break;
        // Whichever stream's next time is earlier goes first, and a tie goes to video. Video at
        // picture 3 (0.12 s) against sound at sample 4608 (about 0.104 s) sends sound first.
        const bool videoFirst =
            videoLeft && (!audioLeft || av_compare_ts(video_.next, video_.encoder->time_base,
                                                      audio_.next, audio_.encoder->time_base) <= 0);
        if (!(videoFirst ? EncodeVideoFrame(error) : EncodeAudioFrame(error)))
            return false;
    }
    // Each open encoder gets a null frame; Send's loop then drains it. In a video-only or
    // sound-only clip the missing encoder is skipped.
    for (Stream* stream : {&video_, &audio_})
        if (stream->encoder && !Send(*stream, nullptr, error))
            return false;
    if (const int code = av_write_trailer(format_.get()); code < 0)
        return Fail(error, "cannot finish " + target, code);
    // avio_closep sets pb to null, so FormatContextDeleter does not close the file again.
    if (const int code = avio_closep(&format_->pb); code < 0)
        return Fail(error, "cannot close " + target, code);
    return true;
}

} // namespace

std::int64_t FrameCount(const ClipOptions& options) {
    if (options.frameRateDen <= 0)
        return 0;
    // Rounds to the nearest picture: 2 s at 30000/1001 is 59.94, which gives 60.
    return std::llround(options.durationSeconds * options.frameRateNum / options.frameRateDen);
}

std::int64_t MarkerFrameIndex(const ClipOptions& options) {
    if (!options.markerSeconds || *options.markerSeconds < 0.0 || options.frameRateDen <= 0)
        return -1;
    const auto index = static_cast<std::int64_t>(
        std::floor(*options.markerSeconds * options.frameRateNum / options.frameRateDen));
    const std::int64_t frames = FrameCount(options);
    // A time at or past the last picture's end gives no marker: 2.0 s in a 2-second clip at 25 per
    // second gives 50, which is not below 50.
    return index < frames ? index : -1;
}

bool WriteClip(const std::filesystem::path& path, const ClipOptions& options, std::string* error) {
    std::string why;
    bool written;
    {
        // The writer lives in its own scope, so its destructor closes the file before a failed
        // write removes it.
        ClipWriter writer(path, options);
        written = writer.Write(why);
    }
    if (!written) {
        std::error_code ignored;
        // The error_code overload keeps a missing or unremovable file from throwing.
        std::filesystem::remove(path, ignored);
        if (error != nullptr)
            *error = why;
    }
    return written;
}

} // namespace fz::mediagen
