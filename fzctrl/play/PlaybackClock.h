#pragma once

#include <cstdint>
#include <memory>

namespace fz {

struct PlaybackSession;

// The clocks of one playback, readable from any thread (the audio thread included, say from a
// window's draw observer while a frame is drawn) for as long as the value is held:
//   - the play clock, which paces the pictures: the position of the sound decoder, ahead of the
//     sound heard by the buffers queued at the device;
//   - the sound the device has actually played since the first buffer.
// Taken from CMoviePlayer::Clock on the control's thread. Holding one keeps the movie's
// session (its buffers and mapping) alive, so let go of it once the movie is closed. A clock
// taken with no movie open reads 0 and has no device.
class PlaybackClock {
public:
    PlaybackClock() = default;
    explicit PlaybackClock(std::shared_ptr<PlaybackSession> session);

    // The play clock, in milliseconds.
    std::uint32_t PlayTimeMs() const;
    // The sound played by the device, in milliseconds; false when the movie has no device
    // (none could be opened, or the movie was closed).
    bool PlayedSoundMs(std::uint32_t& ms) const;

private:
    std::shared_ptr<PlaybackSession> m_session;
};

} // namespace fz
