/*
 * Exposes a MediaReader as a source filter with at most one video output pin (RGB32) and one audio
 * output pin (PCM), and answers IMediaSeeking over it. CreateFromFile and CreateFromMemory open
 * the reader and hand back the new filter. Going from stopped to paused starts the reader and the
 * connected pins' streaming threads. Stop and a seek while streaming tear them down in the order:
 * abort the reader, join the pin threads, then stop the reader. m_filterLock guards the seeking
 * state: the stop time m_stop, the segment start m_segmentStart and m_streaming.
 */
#include "platform/media/ffmpeg/FfmpegSourceFilter.h"

#include "platform/media/base/MediaTimeFormat.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

namespace fz::media::ffmpeg {

using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;

namespace {

// Absolute, forward and backward seeks, plus reads of the position, the stop and the duration. No
// rate change is advertised, in line with SetRate accepting only 1.0.
constexpr std::uint32_t kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                        AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                        AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// FFmpeg's own messages about damaged files are debug traces: silent unless FRAMZEL_TRACE asks
// for traces.
void QuietFfmpegLog() {
    // std::call_once runs the environment check once per process, even when several sources open
    // at the same time. An unset or empty FRAMZEL_TRACE silences FFmpeg; any other value leaves
    // its log level untouched.
    static std::once_flag once;
    std::call_once(once, [] {
        const char* trace = std::getenv("FRAMZEL_TRACE");
        if (trace == nullptr || *trace == '\0')
            av_log_set_level(AV_LOG_QUIET);
    });
}

// Only OpenFailure::UnknownType maps to VFW_E_UNKNOWN_FILE_TYPE. Every other reason, including
// None when the opener recorded nothing, reports VFW_E_UNSUPPORTED_STREAM.
HRESULT FailureResult(OpenFailure failure) {
    return failure == OpenFailure::UnknownType ? VFW_E_UNKNOWN_FILE_TYPE : VFW_E_UNSUPPORTED_STREAM;
}

// Process-wide limits for file sources, read and written only under g_limitsMutex.
// FileSourceLimits returns a copy, so callers never hold the lock.
std::mutex g_limitsMutex;
SourceLimits g_fileLimits;

} // namespace

void SetFileSourceLimits(const SourceLimits& limits) {
    const std::lock_guard lock(g_limitsMutex);
    g_fileLimits = limits;
}

SourceLimits FileSourceLimits() {
    const std::lock_guard lock(g_limitsMutex);
    return g_fileLimits;
}

// Pins are created video first, then audio, so pin 0 is video whenever the source has video. Each
// pin's media type comes from its decoder: frame size and frame duration, or sample rate, channels
// and bits per sample. m_stop starts at the duration, which is 0 when unknown.
CFfmpegSourceFilter::CFfmpegSourceFilter(std::unique_ptr<MediaReader> reader)
    : CBaseFilter("FFmpeg Source", nullptr, CLSID_FfmpegSource)
    , m_reader(std::move(reader)) {
    if (m_reader->HasVideo()) {
        const VideoStreamDecoder& video = *m_reader->Video();
        m_pins.push_back(std::make_unique<CFfmpegOutputPin>(
            this, *m_reader, SourceStream::Video,
            MakeVideoType(MEDIASUBTYPE_RGB32, video.Width(), video.Height(),
                          video.FrameDuration())));
    }
    if (m_reader->HasAudio()) {
        const AudioStreamDecoder& audio = *m_reader->Audio();
        m_pins.push_back(std::make_unique<CFfmpegOutputPin>(
            this, *m_reader, SourceStream::Audio,
            MakePcmType(static_cast<std::uint32_t>(audio.SampleRate()),
                        static_cast<std::uint16_t>(audio.Channels()),
                        static_cast<std::uint16_t>(audio.BitsPerSample()))));
    }
    m_stop = m_reader->Duration();
}

// Abort wakes pin threads blocked in NextPicture or NextSound so that JoinStreaming can return.
// Only then does the reader's Stop join the reader's own threads.
CFfmpegSourceFilter::~CFfmpegSourceFilter() {
    m_reader->Abort();
    for (const auto& pin : m_pins)
        pin->JoinStreaming();
    m_reader->Stop();
}

HRESULT CFfmpegSourceFilter::Wrap(std::unique_ptr<MediaReader> reader, IBaseFilter** out) {
    // The nothrow new turns an allocation failure into E_OUTOFMEMORY instead of an exception.
    auto* filter = new (std::nothrow) CFfmpegSourceFilter(std::move(reader));
    if (!filter)
        return com::E_OUTOFMEMORY;
    // The new object's one reference is on its own unknown; hand it out as IBaseFilter.
    *out = filter;
    return S_OK;
}

HRESULT CFfmpegSourceFilter::CreateFromFile(const std::string& path, const SourceLimits& limits,
                                            IBaseFilter** out) {
    // out is cleared before any check that can fail, so every failure leaves the caller holding
    // null.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    struct stat info {};
    // An empty, missing, non-regular or unreadable path is rejected as VFW_E_NOT_FOUND before
    // FFmpeg probes it, so it never surfaces as a file-type error.
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        access(path.c_str(), R_OK) != 0)
        return VFW_E_NOT_FOUND;
    // Logging is silenced before the first FFmpeg call, so probe messages are covered too.
    QuietFfmpegLog();
    OpenFailure failure = OpenFailure::None;
    // failure stays None unless the opener records a reason. No error text is requested.
    std::unique_ptr<MediaReader> reader = MediaReader::OpenFile(path, limits, nullptr, &failure);
    if (!reader)
        return FailureResult(failure);
    return Wrap(std::move(reader), out);
}

HRESULT CFfmpegSourceFilter::CreateFromMemory(std::span<const std::uint8_t> bytes,
                                              const SourceLimits& limits, IBaseFilter** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Same steps as CreateFromFile, without the filesystem checks. The caller must keep the bytes
    // alive while the reader lives.
    QuietFfmpegLog();
    OpenFailure failure = OpenFailure::None;
    std::unique_ptr<MediaReader> reader = MediaReader::OpenMemory(bytes, limits, nullptr, &failure);
    if (!reader)
        return FailureResult(failure);
    return Wrap(std::move(reader), out);
}

// Only IMediaSeeking and IAMFilterMiscFlags are added here; every other interface is left to the
// base class.
HRESULT CFfmpegSourceFilter::NonDelegatingQueryInterface(const IID& iid, void** object) {
    if (iid == IMediaSeeking::kIid)
        return com::GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (iid == IAMFilterMiscFlags::kIid)
        return com::GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int CFfmpegSourceFilter::GetPinCount() {
    return static_cast<int>(m_pins.size());
}

CBasePin* CFfmpegSourceFilter::GetPin(int index) {
    if (index < 0 || index >= GetPinCount())
        return nullptr;
    return m_pins[static_cast<std::size_t>(index)].get();
}

// Searches the pins, of which there are at most two. Returns null when the source lacks that
// stream.
CFfmpegOutputPin* CFfmpegSourceFilter::PinFor(SourceStream stream) const {
    for (const auto& pin : m_pins)
        if (pin->Stream() == stream)
            return pin.get();
    return nullptr;
}

void CFfmpegSourceFilter::StartStreaming() {
    const CFfmpegOutputPin* video = PinFor(SourceStream::Video);
    const CFfmpegOutputPin* audio = PinFor(SourceStream::Audio);
    // Only the streams of connected pins are delivered, so the reader neither queues nor decodes a
    // stream that nobody pulls. This must come before Start, which acts on these flags.
    m_reader->SetDelivered(video && video->IsConnected(), audio && audio->IsConnected());
    m_reader->Start();
    // Read after Start, because Start may first seek back to the resume point left by an earlier
    // Stop.
    m_segmentStart = m_reader->StartPosition();
    // A stop of 0 means unknown or cleared, and becomes the largest time, so the pins get no stop
    // bound.
    const REFERENCE_TIME stop = m_stop > 0 ? m_stop : std::numeric_limits<REFERENCE_TIME>::max();
    for (const auto& pin : m_pins)
        if (pin->IsConnected())
            pin->StartStreaming(m_segmentStart, stop);
    m_streaming = true;
}

void CFfmpegSourceFilter::StopStreaming() {
    // Stop calls this even when nothing is streaming, so it must leave an idle reader alone.
    if (!m_streaming)
        return;
    m_reader->Abort();
    for (const auto& pin : m_pins)
        pin->JoinStreaming();
    m_reader->Stop();
    // After the reader's Stop, StartPosition is the earliest time not yet handed to a pin. The
    // reported position therefore stays where delivery actually ended.
    m_segmentStart = m_reader->StartPosition();
    m_streaming = false;
}

HRESULT CFfmpegSourceFilter::Pause() {
    std::lock_guard lock(m_filterLock);
    // Captured before the base transition: only stopped to paused starts streaming, while running
    // to paused keeps the threads going.
    const bool wasStopped = IsStopped();
    const HRESULT result = CBaseFilter::Pause();
    if (com::Succeeded(result) && wasStopped)
        StartStreaming();
    return result;
}

HRESULT CFfmpegSourceFilter::Stop() {
    std::lock_guard lock(m_filterLock);
    // Abort first, so a streaming thread inside the reader returns; the base class then
    // decommits the allocators, which releases a thread waiting for a buffer.
    m_reader->Abort();
    const HRESULT result = CBaseFilter::Stop();
    StopStreaming();
    return result;
}

HRESULT CFfmpegSourceFilter::GetCapabilities(std::uint32_t* capabilities) {
    if (!capabilities)
        return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
}

HRESULT CFfmpegSourceFilter::CheckCapabilities(std::uint32_t* capabilities) {
    return AnswerCheckCapabilities(kCapabilities, capabilities);
}

HRESULT CFfmpegSourceFilter::IsFormatSupported(const GUID* format) {
    return AnswerMediaTimeSupported(format);
}

HRESULT CFfmpegSourceFilter::QueryPreferredFormat(GUID* format) {
    return AnswerMediaTimeFormat(format);
}

HRESULT CFfmpegSourceFilter::GetTimeFormat(GUID* format) {
    return AnswerMediaTimeFormat(format);
}

HRESULT CFfmpegSourceFilter::IsUsingTimeFormat(const GUID* format) {
    return AnswerMediaTimeSupported(format);
}

HRESULT CFfmpegSourceFilter::SetTimeFormat(const GUID* format) {
    return AnswerSetMediaTimeFormat(format);
}

HRESULT CFfmpegSourceFilter::GetDuration(std::int64_t* duration) {
    if (!duration)
        return E_POINTER;
    const std::int64_t length = m_reader->Duration();
    // A non-positive length means the container reported none, so the call answers E_NOTIMPL
    // instead of a duration of 0.
    if (length <= 0)
        return com::E_NOTIMPL;
    *duration = length;
    return S_OK;
}

HRESULT CFfmpegSourceFilter::GetStopPosition(std::int64_t* stop) {
    if (!stop)
        return E_POINTER;
    std::lock_guard lock(m_filterLock);
    *stop = m_stop;
    return S_OK;
}

HRESULT CFfmpegSourceFilter::GetCurrentPosition(std::int64_t* current) {
    if (!current)
        return E_POINTER;
    std::lock_guard lock(m_filterLock);
    // The position is the minimum over the connected pins, so it never runs ahead of the slowest
    // stream. For example, video at 30,000,000 and audio at 29,500,000 report 29,500,000.
    REFERENCE_TIME position = std::numeric_limits<REFERENCE_TIME>::max();
    bool any = false;
    if (m_streaming) {
        for (const auto& pin : m_pins) {
            if (pin->IsConnected()) {
                position = std::min(position, pin->DeliveredUpTo(m_segmentStart));
                any = true;
            }
        }
    }
    *current = any ? position : m_segmentStart;
    return S_OK;
}

HRESULT CFfmpegSourceFilter::ConvertTimeFormat(std::int64_t* target, const GUID* targetFormat,
                                               std::int64_t source, const GUID* sourceFormat) {
    return AnswerConvertMediaTime(target, targetFormat, source, sourceFormat);
}

HRESULT CFfmpegSourceFilter::SetPositions(std::int64_t* current, std::uint32_t currentFlags,
                                          std::int64_t* stop, std::uint32_t stopFlags) {
    // Only the positioning bits choose the mode; AM_SEEKING_ReturnTime lies outside the mask and
    // is tested separately.
    const std::uint32_t currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const std::uint32_t stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentMode != AM_SEEKING_NoPositioning && !current) ||
        (stopMode != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    // Incremental positioning is refused for the current position but accepted for the stop, where
    // it counts from the segment start.
    if (currentMode == AM_SEEKING_IncrementalPositioning)
        return com::E_INVALIDARG;
    std::lock_guard lock(m_filterLock);
    // Stop times are clamped at 0. For example, a relative -5,000,000 against a stop of 3,000,000
    // gives 0, which StartStreaming treats as no stop.
    if (stopMode == AM_SEEKING_AbsolutePositioning)
        m_stop = std::max<std::int64_t>(0, *stop);
    else if (stopMode == AM_SEEKING_RelativePositioning)
        m_stop = std::max<std::int64_t>(0, m_stop + *stop);
    else if (stopMode == AM_SEEKING_IncrementalPositioning)
        m_stop = std::max<std::int64_t>(0, m_segmentStart + *stop);
    if (stop && (stopFlags & AM_SEEKING_ReturnTime))
        *stop = m_stop;
    if (currentMode == AM_SEEKING_NoPositioning)
        return S_OK;
    // A relative seek counts from the delivered position. For example, -10,000,000 at 30,000,000
    // targets 20,000,000, and a sum below 0 is clamped to 0.
    std::int64_t target = *current;
    if (currentMode == AM_SEEKING_RelativePositioning) {
        std::int64_t now = 0;
        GetCurrentPosition(&now);
        target += now;
    }
    target = std::max<std::int64_t>(0, target);

    HRESULT result = S_OK;
    if (m_streaming) {
        // Downstream drops what it holds and releases every wait (a renderer waiting for its
        // time, a thread waiting for a buffer); then the threads stop, the file moves, and
        // streaming starts again with a new segment.
        for (const auto& pin : m_pins)
            if (pin->IsConnected())
                pin->DeliverBeginFlush();
        StopStreaming();
        for (const auto& pin : m_pins)
            if (pin->IsConnected())
                pin->DeliverEndFlush();
        // The reader seeks only while its threads are stopped, hence after StopStreaming. A failed
        // seek still restarts streaming, from the resume point the reader's Stop recorded.
        if (!m_reader->Seek(target))
            result = com::E_FAIL;
        StartStreaming();
    } else if (!m_reader->Seek(target)) {
        result = com::E_FAIL;
    }
    // After a failed seek this is still the previous start, so ReturnTime reports where delivery
    // will really begin.
    m_segmentStart = m_reader->StartPosition();
    if (currentFlags & AM_SEEKING_ReturnTime)
        *current = m_segmentStart;
    return result;
}

HRESULT CFfmpegSourceFilter::GetPositions(std::int64_t* current, std::int64_t* stop) {
    if (current) {
        const HRESULT result = GetCurrentPosition(current);
        if (com::Failed(result))
            return result;
    }
    if (stop)
        return GetStopPosition(stop);
    return S_OK;
}

HRESULT CFfmpegSourceFilter::GetAvailable(std::int64_t* earliest, std::int64_t* latest) {
    if (earliest)
        *earliest = 0;
    // Reports 0 up to the duration, and 0 for both when the duration is unknown.
    if (latest)
        *latest = m_reader->Duration();
    return S_OK;
}

HRESULT CFfmpegSourceFilter::SetRate(double rate) {
    // Only normal speed is accepted, and GetRate reports 1.0 to match.
    return rate == 1.0 ? S_OK : com::E_INVALIDARG;
}

HRESULT CFfmpegSourceFilter::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT CFfmpegSourceFilter::GetPreroll(std::int64_t* preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

} // namespace fz::media::ffmpeg
