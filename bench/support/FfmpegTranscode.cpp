/*
 * Converts a media file's best picture and sound streams into an AVI of motion JPEG pictures and
 * IMA ADPCM sound, using FFmpeg's libraries in one process. Transcoder::Open must succeed before
 * Run. Open opens the input, both decoders, the output container and both encoders, then writes
 * the header. Run reads packets and sends each to its decoder; decoded frames go either to
 * TakePicture, which drops pictures off the output rate and scales and encodes the rest, or to
 * TakeSound, which resamples into a FIFO that is encoded in whole encoder frames. At the end every
 * stage is flushed in turn, and the trailer is written.
 */
#include "bench/support/FfmpegTranscode.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace fz::bench {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// Closes the output file only when avio_open got as far as opening it; freeing the context alone
// does not close it.
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResamplerCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;

// Returns null on any failure: no decoder for the codec, a failed parameter copy or a failed open.
Codec OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return nullptr;
    Codec decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    // Lets the decoder read packet timestamps in the stream's own time base.
    decoder->pkt_timebase = stream->time_base;
    // A thread count of 0 leaves the number of decoder threads to FFmpeg.
    decoder->thread_count = 0;
    decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

// One transcode: the state shared by the picture and sound paths.
class Transcoder {
public:
    Transcoder(const TranscodeSettings& settings)
        : m_settings(settings) {}

    bool Open(const std::string& source, const std::string& target);
    bool Run();
    const TranscodeCounts& Counts() const { return m_counts; }

private:
    bool OpenPictureEncoder();
    bool OpenSoundEncoder();
    bool Decoded(AVCodecContext* decoder, bool picture);
    bool TakePicture(const AVFrame* frame);
    bool TakeSound(const AVFrame* frame);
    bool EncodeSoundFrames(bool all);
    bool Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame);

    TranscodeSettings m_settings;
    TranscodeCounts m_counts;
    Input m_input;
    Output m_output;
    int m_pictureIndex = -1;
    int m_soundIndex = -1;
    Codec m_pictureDecoder;
    Codec m_soundDecoder;
    Codec m_pictureEncoder;
    Codec m_soundEncoder;
    AVStream* m_pictureStream = nullptr;
    AVStream* m_soundStream = nullptr;
    std::unique_ptr<SwsContext, ScalerCloser> m_scaler;
    std::unique_ptr<SwrContext, ResamplerCloser> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoCloser> m_fifo;
    Frame m_decoded{av_frame_alloc()};
    Frame m_scaled{av_frame_alloc()};
    Frame m_sound{av_frame_alloc()};
    Packet m_packet{av_packet_alloc()};
    // Slots count from 0 in the encoder's time base of 1 / picturesPerSecond, so a slot number is
    // also the pts of the picture written for it.
    std::int64_t m_nextSlot = 0; // the next output picture, in 1 / picturesPerSecond
};

// On a false return the members keep whatever was opened, and their deleters free it. Both
// encoders, and so both output streams, must exist before the header is written.
bool Transcoder::Open(const std::string& source, const std::string& target) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, source.c_str(), nullptr, nullptr) < 0)
        return false;
    m_input.reset(input);
    if (avformat_find_stream_info(input, nullptr) < 0)
        return false;
    m_pictureIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_soundIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A source without both a picture stream and a sound stream is refused.
    if (m_pictureIndex < 0 || m_soundIndex < 0)
        return false;
    m_pictureDecoder = OpenDecoder(input->streams[m_pictureIndex]);
    m_soundDecoder = OpenDecoder(input->streams[m_soundIndex]);
    if (!m_pictureDecoder || !m_soundDecoder)
        return false;

    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "avi", target.c_str()) < 0)
        return false;
    m_output.reset(output);
    if (!OpenPictureEncoder() || !OpenSoundEncoder())
        return false;
    if (avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    return avformat_write_header(output, nullptr) >= 0;
}

// The encoder's time base is 1 / picturesPerSecond, so frame pts are slot numbers. The quality is
// fixed: with quantiser 3, global_quality is 3 × FF_QP2LAMBDA.
bool Transcoder::OpenPictureEncoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr)
        return false;
    m_pictureEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* e = m_pictureEncoder.get();
    e->width = m_settings.width;
    e->height = m_settings.height;
    e->pix_fmt = AV_PIX_FMT_YUVJ420P;
    e->color_range = AVCOL_RANGE_JPEG;
    e->time_base = AVRational{1, m_settings.picturesPerSecond};
    e->framerate = AVRational{m_settings.picturesPerSecond, 1};
    e->flags |= AV_CODEC_FLAG_QSCALE;
    e->global_quality = m_settings.quantiser * FF_QP2LAMBDA;
    e->thread_count = 0;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e, codec, nullptr) < 0)
        return false;
    m_pictureStream = avformat_new_stream(m_output.get(), nullptr);
    if (m_pictureStream == nullptr ||
        avcodec_parameters_from_context(m_pictureStream->codecpar, e) < 0)
        return false;
    m_pictureStream->time_base = e->time_base;

    // The scaler is built from the decoder's size and pixel format as they are at open time.
    // m_scaled is allocated once and reused for every kept picture.
    const AVCodecContext* d = m_pictureDecoder.get();
    m_scaler.reset(sws_getContext(d->width, d->height, d->pix_fmt, e->width, e->height, e->pix_fmt,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
    m_scaled->format = e->pix_fmt;
    m_scaled->width = e->width;
    m_scaled->height = e->height;
    return m_scaler && av_frame_get_buffer(m_scaled.get(), 0) >= 0;
}

// Uses the encoder's first listed sample format. A positive frame_size is required because
// EncodeSoundFrames feeds the encoder blocks of exactly that many samples.
bool Transcoder::OpenSoundEncoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    if (codec == nullptr || codec->sample_fmts == nullptr)
        return false;
    m_soundEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* e = m_soundEncoder.get();
    e->sample_fmt = codec->sample_fmts[0];
    e->sample_rate = m_settings.sampleRate;
    av_channel_layout_default(&e->ch_layout, m_settings.channels);
    e->time_base = AVRational{1, m_settings.sampleRate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e, codec, nullptr) < 0 || e->frame_size <= 0)
        return false;
    m_soundStream = avformat_new_stream(m_output.get(), nullptr);
    if (m_soundStream == nullptr || avcodec_parameters_from_context(m_soundStream->codecpar, e) < 0)
        return false;
    m_soundStream->time_base = e->time_base;

    AVCodecContext* d = m_soundDecoder.get();
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &e->ch_layout, e->sample_fmt, e->sample_rate, &d->ch_layout,
                            d->sample_fmt, d->sample_rate, 0, nullptr) < 0)
        return false;
    m_resampler.reset(resampler);
    if (swr_init(resampler) < 0)
        return false;
    // The FIFO starts with room for one encoder frame and grows as it is written.
    m_fifo.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, e->frame_size));
    m_sound->format = e->sample_fmt;
    m_sound->sample_rate = e->sample_rate;
    m_sound->nb_samples = e->frame_size;
    av_channel_layout_copy(&m_sound->ch_layout, &e->ch_layout);
    return m_fifo && av_frame_get_buffer(m_sound.get(), 0) >= 0;
}

// A null frame puts the encoder into draining. Every packet ready is written, and EAGAIN (more
// input needed) or EOF (fully drained) both count as success.
bool Transcoder::Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(encoder, frame) < 0)
        return false;
    Packet packet(av_packet_alloc());
    int result = 0;
    while ((result = avcodec_receive_packet(encoder, packet.get())) >= 0) {
        // The muxer may change the stream's time base when the header is written, so timestamps
        // are moved from the encoder's base to the stream's.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(m_output.get(), packet.get()) < 0)
            return false;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

// A decoded picture is kept when its time reaches the next output slot (the nearest slot, as
// the tool's rate conversion rounds); the pictures between slots are dropped unscaled.
bool Transcoder::TakePicture(const AVFrame* frame) {
    // A picture with no timestamp is skipped without error.
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return true;
    const AVRational base = m_input->streams[m_pictureIndex]->time_base;
    const double seconds = static_cast<double>(pts) * av_q2d(base);
    // Example at 6 per second: pts 3003 in 1/30000 is 0.1001 s, which gives 0.6006 and slot 1. If
    // m_nextSlot is 1, the picture is kept and m_nextSlot becomes 2. A picture at 0.1335 s rounds
    // to 0.8, which is slot 1, so it is dropped.
    const auto slot =
        static_cast<std::int64_t>(std::llround(seconds * m_settings.picturesPerSecond));
    if (slot < m_nextSlot)
        return true;
    m_nextSlot = slot + 1;
    if (av_frame_make_writable(m_scaled.get()) < 0 ||
        sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, m_scaled->data,
                  m_scaled->linesize) <= 0)
        return false;
    m_scaled->pts = slot;
    ++m_counts.pictures;
    return Encode(m_pictureEncoder.get(), m_pictureStream, m_scaled.get());
}

// A null frame flushes the samples still held in the resampler, then asks EncodeSoundFrames to
// drain the FIFO completely. The temporary planes are freed on success and on failure.
bool Transcoder::TakeSound(const AVFrame* frame) {
    const AVCodecContext* e = m_soundEncoder.get();
    // swr_get_out_samples gives the most output samples this input can yield, counting what the
    // resampler still buffers. One extra sample is allocated as margin.
    const int room =
        swr_get_out_samples(m_resampler.get(), frame != nullptr ? frame->nb_samples : 0);
    if (room < 0)
        return false;
    std::uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, e->ch_layout.nb_channels, room + 1,
                                           e->sample_fmt, 0) < 0)
        return false;
    const int made = swr_convert(
        m_resampler.get(), planes, room + 1,
        frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
        frame != nullptr ? frame->nb_samples : 0);
    const bool kept =
        made >= 0 &&
        av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes), made) == made;
    av_freep(&planes[0]);
    av_freep(&planes);
    return kept && EncodeSoundFrames(frame == nullptr);
}

// Encodes every whole encoder frame waiting (and the rest too when `all`).
bool Transcoder::EncodeSoundFrames(bool all) {
    // Each frame's pts is the count of samples encoded so far, in the 1/sampleRate time base.
    // Example with frameSize 500 and 1200 samples waiting: two full frames are encoded and 200
    // samples remain. With `all`, a third frame holds those 200 plus 300 of silence, and
    // soundSamples grows by only 200.
    const int frameSize = m_soundEncoder->frame_size;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize ||
           (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
        if (av_frame_make_writable(m_sound.get()) < 0)
            return false;
        // The encoder takes whole blocks only: a last short frame is padded with silence.
        av_samples_set_silence(m_sound->extended_data, 0, frameSize,
                               m_soundEncoder->ch_layout.nb_channels, m_soundEncoder->sample_fmt);
        const int got = av_audio_fifo_read(
            m_fifo.get(), reinterpret_cast<void**>(m_sound->extended_data), frameSize);
        if (got <= 0)
            return false;
        m_sound->pts = m_counts.soundSamples;
        m_counts.soundSamples += got;
        if (!Encode(m_soundEncoder.get(), m_soundStream, m_sound.get()))
            return false;
    }
    return true;
}

// Takes every frame the decoder has ready. m_decoded is unreferenced after each frame so it can be
// reused. EAGAIN or EOF end the loop as success.
bool Transcoder::Decoded(AVCodecContext* decoder, bool picture) {
    int result = 0;
    while ((result = avcodec_receive_frame(decoder, m_decoded.get())) >= 0) {
        const bool taken = picture ? TakePicture(m_decoded.get()) : TakeSound(m_decoded.get());
        av_frame_unref(m_decoded.get());
        if (!taken)
            return false;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

// Packets from streams other than the two chosen are read and discarded.
bool Transcoder::Run() {
    while (av_read_frame(m_input.get(), m_packet.get()) >= 0) {
        const int index = m_packet->stream_index;
        bool ok = true;
        if (index == m_pictureIndex || index == m_soundIndex) {
            AVCodecContext* decoder =
                index == m_pictureIndex ? m_pictureDecoder.get() : m_soundDecoder.get();
            // A damaged packet is skipped, as the tool does.
            if (avcodec_send_packet(decoder, m_packet.get()) >= 0)
                ok = Decoded(decoder, index == m_pictureIndex);
        }
        av_packet_unref(m_packet.get());
        if (!ok)
            return false;
    }
    // A null packet starts draining. The send results are ignored; the Decoded calls below report
    // any failure.
    avcodec_send_packet(m_pictureDecoder.get(), nullptr);
    avcodec_send_packet(m_soundDecoder.get(), nullptr);
    // The order matters: decoders are flushed first so their last frames reach the encoders, then
    // the resampler and FIFO, then both encoders. Only after all of that is the trailer written.
    if (!Decoded(m_pictureDecoder.get(), true) || !Decoded(m_soundDecoder.get(), false) ||
        !TakeSound(nullptr) || !Encode(m_pictureEncoder.get(), m_pictureStream, nullptr) ||
        !Encode(m_soundEncoder.get(), m_soundStream, nullptr))
        return false;
    m_counts.ok = av_write_trailer(m_output.get()) >= 0;
    return m_counts.ok;
}

} // namespace

// On failure the counts gathered so far are returned with ok set to false.
TranscodeCounts TranscodeToMjpegAdpcmAvi(const std::string& source, const std::string& target,
                                         const TranscodeSettings& settings) {
    Transcoder transcoder(settings);
    if (!transcoder.Open(source, target) || !transcoder.Run()) {
        TranscodeCounts failed = transcoder.Counts();
        failed.ok = false;
        return failed;
    }
    return transcoder.Counts();
}

} // namespace fz::bench
