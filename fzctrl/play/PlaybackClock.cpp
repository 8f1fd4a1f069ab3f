/*
 * Reads a playback session's two clocks: the decoder's play time, and the sound the device has
 * played, which is queried under the device lock.
 */
#include "fzctrl/play/PlaybackClock.h"

#include "fzctrl/play/PlaybackSession.h"

#include <mutex>

namespace fz {

PlaybackClock::PlaybackClock(std::shared_ptr<PlaybackSession> session)
    : m_session(std::move(session)) {}

std::uint32_t PlaybackClock::PlayTimeMs() const {
    return m_session ? m_session->currentTime.load() : 0;
}

bool PlaybackClock::PlayedSoundMs(std::uint32_t& ms) const {
    if (!m_session || m_session->waveFormat.blockAlign == 0 || m_session->sampleRate == 0)
        return false;
    std::uint64_t bytes = 0;
    {
        std::lock_guard lock(m_session->deviceLock);
        if (m_session->device == nullptr ||
            audio::WaveOutGetPosition(m_session->device, &bytes) != audio::MMSYSERR_NOERROR)
            return false;
    }
    // Device bytes divided by the block alignment give frames. For example, 44100 bytes with
    // 4-byte frames at 22050 Hz is 11025 frames, which is 500 ms.
    const std::uint64_t frames = bytes / m_session->waveFormat.blockAlign;
    ms = static_cast<std::uint32_t>(frames * 1000 / m_session->sampleRate);
    return true;
}

} // namespace fz
