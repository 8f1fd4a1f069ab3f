/*
 * Answers the graph's seeking interface by combining what each member filter that offers
 * IMediaSeeking reports. Capabilities are the bits all of them share, the duration is the longest
 * any of them reports, and a seek is handed to every one of them. Time formats are answered by
 * shared media-time helpers, and rate and preroll are fixed at 1.0 and 0. Public methods take
 * m_lock and then call the unlocked helpers SeekingFilters and DurationOf; SetPositions and
 * GetPositions also call GetCurrentPosition or GetStopPosition with m_lock already held, which
 * relies on that lock being re-entrant.
 */
#include "platform/media/graph/FilterGraphObject.h"

#include "platform/media/base/MediaTimeFormat.h"

#include <algorithm>
#include <limits>

namespace fz::media {

using com::ComPtr;
using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;

// Callers hold m_lock. Only members whose QueryInterface answers exactly S_OK are kept, in
// m_members order.
std::vector<ComPtr<IMediaSeeking>> CFilterGraph::SeekingFilters() {
    std::vector<ComPtr<IMediaSeeking>> result;
    for (const Member& member : m_members) {
        ComPtr<IMediaSeeking> seeking;
        if (member.filter->QueryInterface(IMediaSeeking::kIid, seeking.PutVoid()) == S_OK)
            result.push_back(seeking);
    }
    return result;
}

HRESULT CFilterGraph::GetCapabilities(std::uint32_t* capabilities) {
    if (!capabilities)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    const auto seekers = SeekingFilters();
    // Starting from every bit set lets the AND keep only what all seekers report, while a graph
    // with no seekers answers 0. A seeker whose GetCapabilities fails counts as 0 and so clears
    // every bit; for example, 0b1011 and 0b0110 give 0b0010.
    std::uint32_t common = seekers.empty() ? 0 : 0xFFFFFFFF;
    for (const ComPtr<IMediaSeeking>& seeking : seekers) {
        std::uint32_t own = 0;
        if (com::Failed(seeking->GetCapabilities(&own)))
            own = 0;
        common &= own;
    }
    *capabilities = common;
    return S_OK;
}

HRESULT CFilterGraph::CheckCapabilities(std::uint32_t* capabilities) {
    if (!capabilities)
        return E_POINTER;
    std::uint32_t present = 0;
    // The result can be ignored: GetCapabilities fails only on a null pointer, and `present` is
    // never null.
    GetCapabilities(&present);
    return AnswerCheckCapabilities(present, capabilities);
}

// Every time-format query and change goes to the shared media-time helpers; the graph keeps no
// format of its own.
HRESULT CFilterGraph::IsFormatSupported(const GUID* format) {
    return AnswerMediaTimeSupported(format);
}

HRESULT CFilterGraph::QueryPreferredFormat(GUID* format) {
    return AnswerMediaTimeFormat(format);
}

HRESULT CFilterGraph::GetTimeFormat(GUID* format) {
    return AnswerMediaTimeFormat(format);
}

HRESULT CFilterGraph::IsUsingTimeFormat(const GUID* format) {
    return AnswerMediaTimeSupported(format);
}

HRESULT CFilterGraph::SetTimeFormat(const GUID* format) {
    return AnswerSetMediaTimeFormat(format);
}

// Callers hold m_lock and pass a non-null pointer. Only S_OK answers count, and the first one
// seeds `longest`, so a lone negative duration is not lifted to 0. For example, 5 s, no answer and
// 8 s give 8 s. When nothing reports, the result is E_NOTIMPL and *duration is left untouched.
HRESULT CFilterGraph::DurationOf(std::int64_t* duration) {
    bool known = false;
    std::int64_t longest = 0;
    for (const ComPtr<IMediaSeeking>& seeking : SeekingFilters()) {
        std::int64_t own = 0;
        if (seeking->GetDuration(&own) == S_OK) {
            longest = known ? std::max(longest, own) : own;
            known = true;
        }
    }
    if (!known)
        return com::E_NOTIMPL;
    *duration = longest;
    return S_OK;
}

HRESULT CFilterGraph::GetDuration(std::int64_t* duration) {
    if (!duration)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    return DurationOf(duration);
}

HRESULT CFilterGraph::GetStopPosition(std::int64_t* stop) {
    if (!stop)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    // The first seeker in member order that answers S_OK decides; when none does, the longest
    // duration stands in for the stop position.
    for (const ComPtr<IMediaSeeking>& seeking : SeekingFilters())
        if (seeking->GetStopPosition(stop) == S_OK)
            return S_OK;
    return DurationOf(stop);
}

// The slowest connected renderer's received position; renderers at the end of their stream
// do not hold it back. `known` is false when no renderer reports one.
REFERENCE_TIME CFilterGraph::ReceivedPosition(bool* known) {
    *known = false;
    // Starting at the maximum lets the first streaming renderer's position replace it.
    REFERENCE_TIME slowest = std::numeric_limits<REFERENCE_TIME>::max();
    REFERENCE_TIME furthest = 0;
    bool anyStreaming = false;
    for (const Member& member : m_members) {
        ComPtr<IRenderedStream> rendered;
        // Only renderers that expose IRenderedStream and have a connected "Input" pin take part.
        if (member.filter->QueryInterface(IRenderedStream::kIid, rendered.PutVoid()) != S_OK)
            continue;
        ComPtr<IPin> input;
        ComPtr<IPin> peer;
        if (member.filter->FindPin("Input", input.ReleaseAndGetAddressOf()) != S_OK ||
            input->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK)
            continue;
        REFERENCE_TIME position = 0;
        const HRESULT state = rendered->GetReceivedPosition(&position);
        if (com::Failed(state))
            continue;
        *known = true;
        furthest = std::max(furthest, position);
        // A success other than S_OK is taken as a renderer at its end: it still raises `furthest`
        // but never lowers `slowest`.
        if (state == S_OK) {
            anyStreaming = true;
            slowest = std::min(slowest, position);
        }
    }
    if (!*known)
        return 0;
    if (anyStreaming)
        return slowest;
    // Every renderer has reached its end: the stream is through.
    std::int64_t duration = 0;
    // For example, a 10 s duration with furthest at 9.96 s answers 10 s; a renderer that got past
    // the duration answers its own position.
    if (DurationOf(&duration) == S_OK)
        return std::max<REFERENCE_TIME>(duration, furthest);
    return furthest;
}

bool CFilterGraph::Completed() {
    // The completion state is kept under m_eventMutex, not m_lock.
    std::lock_guard events(m_eventMutex);
    return m_completion == EC_COMPLETE;
}

HRESULT CFilterGraph::GetCurrentPosition(std::int64_t* current) {
    if (!current)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    std::int64_t duration = 0;
    const bool durationKnown = DurationOf(&duration) == S_OK;
    REFERENCE_TIME position = StreamTimeNow();
    // The clamp applies only with a clock and a known duration. Past the duration, or after
    // EC_COMPLETE, the position reads as the duration; for example, 10.2 s with a 10 s duration
    // gives 10 s. A negative stream time reads as 0.
    if (m_clock && durationKnown && (position > duration || Completed()))
        position = duration;
    *current = std::max<REFERENCE_TIME>(position, 0);
    return S_OK;
}

HRESULT CFilterGraph::ConvertTimeFormat(std::int64_t* target, const GUID* targetFormat,
                                        std::int64_t source, const GUID* sourceFormat) {
    return AnswerConvertMediaTime(target, targetFormat, source, sourceFormat);
}

HRESULT CFilterGraph::SetPositions(std::int64_t* current, std::uint32_t currentFlags,
                                   std::int64_t* stop, std::uint32_t stopFlags) {
    const std::uint32_t currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const std::uint32_t stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentMode != AM_SEEKING_NoPositioning && !current) ||
        (stopMode != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    // Only the current position refuses incremental positioning; the stop flags are passed on
    // unchanged.
    if (currentMode == AM_SEEKING_IncrementalPositioning)
        return com::E_INVALIDARG;
    std::lock_guard lock(m_lock);
    const auto seekers = SeekingFilters();
    if (seekers.empty())
        return com::E_NOTIMPL;

    std::int64_t target = 0;
    std::uint32_t flags = currentFlags;
    // A relative seek becomes an absolute one before any seeker sees it, so all seekers get the
    // same target. For example, a current position of 4 s and *current = -6 s give -2 s, which is
    // then clamped to 0.
    if (currentMode == AM_SEEKING_RelativePositioning) {
        std::int64_t now = 0;
        GetCurrentPosition(&now);
        target = now + *current;
        flags = (currentFlags & ~AM_SEEKING_PositioningBitsMask) | AM_SEEKING_AbsolutePositioning;
    } else if (currentMode == AM_SEEKING_AbsolutePositioning) {
        target = *current;
    }
    if (target < 0)
        target = 0;

    // A running graph pauses while the sources flush and start their new segment, then runs on
    // from the new position.
    const bool wasRunning = m_state == State_Running;
    if (wasRunning) {
        // The stream time at the pause is recorded; a seek of the current position overwrites it
        // with the target.
        m_position = StreamTimeNow();
        m_state = State_Paused;
        PauseFilters();
    }
    HRESULT result = S_OK;
    // Each seeker gets its own copies, so one filter rewriting its arguments does not change what
    // the next one receives. Every seeker is asked, and the first failure is the one returned.
    for (const ComPtr<IMediaSeeking>& seeking : seekers) {
        std::int64_t own = target;
        std::int64_t ownStop = stop ? *stop : 0;
        const HRESULT seeked = seeking->SetPositions(
            currentMode == AM_SEEKING_NoPositioning ? nullptr : &own, flags,
            stopMode == AM_SEEKING_NoPositioning ? nullptr : &ownStop, stopFlags);
        if (com::Failed(seeked) && com::Succeeded(result))
            result = seeked;
    }
    if (currentMode != AM_SEEKING_NoPositioning) {
        m_position = target;
        // Completion tracking starts over, counting the connected renderers again, so an earlier
        // EC_COMPLETE does not end the new segment.
        ResetCompletion(ConnectedRendererCount());
        if (current && (currentFlags & AM_SEEKING_ReturnTime))
            *current = target;
    }
    // The graph runs again even when a seek failed; a run failure is reported only when no seek
    // failed before it.
    if (wasRunning) {
        m_state = State_Running;
        const HRESULT ran = RunFilters();
        if (com::Failed(ran) && com::Succeeded(result))
            result = ran;
    }
    return result;
}

HRESULT CFilterGraph::GetPositions(std::int64_t* current, std::int64_t* stop) {
    // Either pointer may be null but not both. A stop position that cannot be found reads as 0
    // without failing the call.
    if (!current && !stop)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    HRESULT result = S_OK;
    if (current)
        result = GetCurrentPosition(current);
    if (stop && com::Failed(GetStopPosition(stop)))
        *stop = 0;
    return result;
}

// Always S_OK: earliest is 0, and latest is the longest duration or 0.
HRESULT CFilterGraph::GetAvailable(std::int64_t* earliest, std::int64_t* latest) {
    std::lock_guard lock(m_lock);
    if (earliest)
        *earliest = 0;
    if (latest && com::Failed(DurationOf(latest)))
        *latest = 0;
    return S_OK;
}

HRESULT CFilterGraph::SetRate(double rate) {
    // Only normal speed is supported; any other rate is E_NOTIMPL.
    return rate == 1.0 ? S_OK : com::E_NOTIMPL;
}

HRESULT CFilterGraph::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT CFilterGraph::GetPreroll(std::int64_t* preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

} // namespace fz::media
