/*
 * An output pin of the source filter that offers exactly one media type. Once started, it runs its
 * own streaming thread, which pulls decoded pictures or PCM blocks from the MediaReader and
 * delivers them downstream. StartStreaming joins any previous thread, then sends a new segment and
 * loops until the end, an abort, a missing or too-small buffer, or a delivery that does not answer
 * S_OK. m_delivered keeps the stop time of the last delivered sample for DeliveredUpTo; the
 * destructor joins the thread, which captures this.
 */
#include "platform/media/ffmpeg/FfmpegOutputPin.h"

#include "platform/media/ffmpeg/FfmpegSourceFilter.h"
#include "platform/media/ffmpeg/LazyPictureSample.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>

namespace fz::media::ffmpeg {

using com::ComPtr;
using com::S_OK;

CFfmpegOutputPin::CFfmpegOutputPin(CFfmpegSourceFilter* filter, MediaReader& reader,
                                   SourceStream stream, const CMediaType& type)
    : CBaseOutputPin(filter, stream == SourceStream::Video ? "Video" : "Audio")
    , m_reader(reader)
    , m_stream(stream)
    , m_offered(type) {}

CFfmpegOutputPin::~CFfmpegOutputPin() {
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT CFfmpegOutputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return com::E_POINTER;
    return MediaTypesEqual(*type, m_offered) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Position 0 is the only type.
HRESULT CFfmpegOutputPin::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return com::E_POINTER;
    if (position < 0)
        return com::E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = m_offered;
    return S_OK;
}

// For video, one converted image per buffer and at least 3 buffers. For sound, at least 1024
// frames or a twentieth of a second: at 48000 Hz with 4-byte frames that is max(1024, 2400) * 4 =
// 9600 bytes, in at least 16 buffers. The max calls keep any larger request.
HRESULT CFfmpegOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                           ALLOCATOR_PROPERTIES* properties) {
    if (!allocator || !properties)
        return com::E_POINTER;
    ALLOCATOR_PROPERTIES request = *properties;
    long size;
    if (m_stream == SourceStream::Video) {
        size = static_cast<long>(m_reader.Converter()->ImageSize());
        request.cBuffers = std::max(request.cBuffers, 3L);
    } else {
        const AudioStreamDecoder& audio = *m_reader.Audio();
        size = static_cast<long>(audio.BlockAlign()) * std::max(1024, audio.SampleRate() / 20);
        request.cBuffers = std::max(request.cBuffers, 16L);
    }
    request.cbBuffer = std::max(request.cbBuffer, size);
    request.cbAlign = std::max(request.cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual;
    const HRESULT result = allocator->SetProperties(&request, &actual);
    if (com::Failed(result))
        return result;
    // The allocator may grant less than asked for; fewer than one buffer, or a buffer smaller than
    // one image or block, is refused.
    if (actual.cBuffers < 1 || actual.cbBuffer < size)
        return com::E_FAIL;
    return S_OK;
}

void CFfmpegOutputPin::StartStreaming(REFERENCE_TIME segmentStart, REFERENCE_TIME segmentStop) {
    // Joined before the fields change, so a previous thread never reads them while they are
    // written and the pin has one thread at a time.
    JoinStreaming();
    m_segmentStart = segmentStart;
    m_segmentStop = segmentStop;
    // -1 marks that nothing has been delivered yet, so DeliveredUpTo answers the fallback.
    m_delivered = -1;
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(),
                           m_stream == SourceStream::Video ? "fz-video-pin" : "fz-sound-pin");
        DeliverNewSegment(m_segmentStart, m_segmentStop, 1.0);
        if (m_stream == SourceStream::Video)
            StreamPictures();
        else
            StreamSound();
    });
}

void CFfmpegOutputPin::JoinStreaming() {
    if (m_thread.joinable())
        m_thread.join();
}

REFERENCE_TIME CFfmpegOutputPin::DeliveredUpTo(REFERENCE_TIME fallback) const {
    const REFERENCE_TIME delivered = m_delivered.load();
    return delivered < 0 ? fallback : delivered;
}

void CFfmpegOutputPin::StreamPictures() {
    const std::shared_ptr<PictureConverter>& converter = m_reader.Converter();
    const auto imageSize = static_cast<long>(converter->ImageSize());
    for (;;) {
        DecodedPicture picture;
        const DecodeResult decoded = m_reader.NextPicture(picture);
        if (decoded == DecodeResult::Aborted)
            return;
        if (decoded == DecodeResult::End) {
            DeliverEndOfStream();
            return;
        }
        ComPtr<IMediaSample> sample;
        // Anything but S_OK, as when the allocator is decommitted, ends the thread without an
        // end-of-stream.
        if (GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0) != S_OK)
            return; // decommitted: the filter stops
        if (sample->GetSize() < imageSize) {
            Filter()->NotifyEvent(EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 0);
            return;
        }
        REFERENCE_TIME start = picture.start;
        REFERENCE_TIME stop = picture.stop;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(true);
        sample->SetPreroll(false);
        sample->SetDiscontinuity(picture.discontinuity);
        sample->SetActualDataLength(imageSize);
        ComPtr<IMediaSample> lazy;
        // Attach adopts the reference that new gives. The pin then drops its own reference to the
        // buffer before delivery.
        lazy.Attach(
            new CLazyPictureSample(sample.Get(), LazyPicture(std::move(picture.frame), converter)));
        sample.Reset();
        const HRESULT delivered = Deliver(lazy.Get());
        // Set after every Deliver call, whether it succeeded or not.
        m_delivered = stop;
        if (delivered != S_OK)
            return;
    }
}

void CFfmpegOutputPin::StreamSound() {
    const AudioStreamDecoder& audio = *m_reader.Audio();
    const auto align = static_cast<std::size_t>(audio.BlockAlign());
    const int rate = audio.SampleRate();
    for (;;) {
        PcmBlock block;
        const DecodeResult decoded = m_reader.NextSound(block);
        if (decoded == DecodeResult::Aborted)
            return;
        if (decoded == DecodeResult::End) {
            DeliverEndOfStream();
            return;
        }
        const std::size_t total = block.bytes.size();
        for (std::size_t offset = 0; offset < total;) {
            ComPtr<IMediaSample> sample;
            if (GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0) != S_OK)
                return;
            std::uint8_t* target = nullptr;
            // The buffer size is rounded down to whole frames: 9602 bytes with 4-byte frames gives
            // 9600, and a negative size gives 0.
            const std::size_t room =
                static_cast<std::size_t>(std::max(0L, sample->GetSize())) / align * align;
            if (room == 0 || sample->GetPointer(&target) != S_OK || !target) {
                Filter()->NotifyEvent(EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 0);
                return;
            }
            const std::size_t count = std::min(room, total - offset);
            std::memcpy(target, block.bytes.data() + offset, count);
            // Time from the frame offset: 9600 bytes of 4-byte frames is 2400 frames, which at
            // 48000 Hz is 2400 * 10,000,000 / 48000 = 500000 units (50 ms) after block.start.
            REFERENCE_TIME start =
                block.start +
                av_rescale(static_cast<std::int64_t>(offset / align), kUnitsPerSecond, rate);
            REFERENCE_TIME stop =
                offset + count == total
                    ? block.stop
                    : block.start + av_rescale(static_cast<std::int64_t>((offset + count) / align),
                                               kUnitsPerSecond, rate);
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(true);
            sample->SetPreroll(false);
            // Only the block's first piece carries the discontinuity.
            sample->SetDiscontinuity(block.discontinuity && offset == 0);
            sample->SetActualDataLength(static_cast<long>(count));
            const HRESULT delivered = Deliver(sample.Get());
            m_delivered = stop;
            if (delivered != S_OK)
                return;
            offset += count;
        }
    }
}

} // namespace fz::media::ffmpeg
