/*
 * Throws away every frame but times it with a PacedClock, so callers see writes accepted, played
 * counts rise and buffers finish at real-time pace. Write takes only what the clock has room for.
 */
#include "platform/audio/PacedClock.h"
#include "platform/audio/WaveOutBackend.h"

#include <algorithm>

namespace fz::audio {
namespace {

// Silent output paced like a card with a 50-ms buffer: what it takes is "played" in real
// time and thrown away.
class NullWaveOut final : public WaveOutBackend {
public:
    // A twentieth of a second of frames, e.g. 44100 / 20 = 2205; rates below 20 give 0, which
    // PacedClock raises to 1.
    explicit NullWaveOut(const WaveFormat& format)
        : m_clock(format.samplesPerSec, format.samplesPerSec / 20) {}

    // The data is never read; a full buffer returns 0, so the caller retries once frames have
    // drained.
    long Write(const std::uint8_t*, std::size_t frames) override {
        const auto now = PacedClock::Clock::now();
        const std::size_t taken = std::min(frames, m_clock.Room(now));
        m_clock.Add(taken, now);
        return static_cast<long>(taken);
    }
    void Flush() override {}
    std::uint64_t PlayedFrames() override { return m_clock.Played(PacedClock::Clock::now()); }
    Clock::time_point WhenPlayed(std::uint64_t frame) override {
        return m_clock.WhenPlayed(frame, PacedClock::Clock::now());
    }
    std::uint64_t BufferFrames() const override { return m_clock.BufferFrames(); }
    void Pause() override { m_clock.Pause(PacedClock::Clock::now()); }
    void Resume() override { m_clock.Resume(PacedClock::Clock::now()); }
    void Drop() override { m_clock.Drop(); }

private:
    PacedClock m_clock;
};

} // namespace

std::unique_ptr<WaveOutBackend> OpenNullWaveOut(const WaveFormat& format) {
    return std::make_unique<NullWaveOut>(format);
}

} // namespace fz::audio
