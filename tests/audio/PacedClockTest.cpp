#include "platform/audio/PacedClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using fz::audio::PacedClock;
using namespace std::chrono_literals;

// The moment WhenPlayed names is the first at which Played reaches the frame: the device thread
// sleeps until then, so a moment one tick late delays every buffer and one tick early would
// wake it for nothing.
TEST(PacedClockTest, WhenPlayedIsTheFirstMomentPlayedReachesTheFrame) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint32_t bufferFrames;
        std::uint64_t frames[4];
    };
    const Case cases[] = {
        {"1 Hz", 1, 3, {1, 2, 3, 3}},
        {"7 Hz (no whole ns per frame)", 7, 20, {1, 6, 7, 20}},
        {"8000 Hz", 8000, 400, {1, 160, 399, 400}},
        {"22050 Hz", 22050, 1102, {1, 441, 1101, 1102}},
        {"44100 Hz", 44100, 2205, {1, 882, 2204, 2205}},
        {"384000 Hz", 384000, 19200, {1, 3, 19199, 19200}},
    };
    const PacedClock::Clock::time_point start{std::chrono::seconds(1000)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacedClock clock(c.rate, c.bufferFrames);
        clock.Add(c.bufferFrames, start);
        for (std::uint64_t frame : c.frames) {
            SCOPED_TRACE(frame);
            const auto when = clock.WhenPlayed(frame, start);
            ASSERT_GT(when, start);
            EXPECT_GE(clock.Played(when), frame);
            EXPECT_LT(clock.Played(when - 1ns), frame);
        }
        // Already played: now. Not written yet: never, until more is added.
        const auto later = start + 10s;
        EXPECT_EQ(clock.WhenPlayed(c.bufferFrames, later), later);
        EXPECT_EQ(clock.WhenPlayed(0, start), start);
        EXPECT_EQ(clock.WhenPlayed(c.bufferFrames + 1, start),
                  PacedClock::Clock::time_point::max());
    }
}

TEST(PacedClockTest, WhenPlayedFollowsPausesAndWaitsForeverWhilePaused) {
    const PacedClock::Clock::time_point start{std::chrono::seconds(1000)};
    PacedClock clock(8000, 400);
    clock.Add(400, start); // 50 ms
    EXPECT_EQ(clock.WhenPlayed(400, start), start + 50ms);
    clock.Pause(start + 20ms);
    EXPECT_EQ(clock.WhenPlayed(400, start + 30ms), PacedClock::Clock::time_point::max());
    EXPECT_EQ(clock.WhenPlayed(100, start + 30ms), start + 30ms); // played before the pause
    clock.Resume(start + 120ms);
    EXPECT_EQ(clock.WhenPlayed(400, start + 120ms), start + 150ms);
    EXPECT_EQ(clock.Played(start + 150ms), 400u);
}

// Hours of uninterrupted sound: the frames since the run began times 10^9 no longer fit in 64
// bits, and the moment must still be exact.
TEST(PacedClockTest, WhenPlayedStaysExactAfterHoursOfPlaying) {
    const PacedClock::Clock::time_point start{std::chrono::seconds(1000)};
    const std::uint32_t rate = 384000;
    PacedClock clock(rate, 4'000'000'000u);
    auto now = start;
    clock.Add(4'000'000'000u, now);
    // Top the buffer up every hour for a day, without ever letting it run dry.
    for (int hour = 1; hour <= 24; ++hour) {
        now = start + std::chrono::hours(hour);
        clock.Add(clock.Room(now), now);
    }
    const std::uint64_t written = clock.Written();
    ASSERT_GT(written, 18'446'744'074u); // frames × 10^9 overflows 64 bits
    const auto when = clock.WhenPlayed(written, now);
    const auto expected =
        start + std::chrono::seconds(written / rate) +
        std::chrono::nanoseconds((written % rate * 1'000'000'000u + rate - 1) / rate);
    EXPECT_EQ(when, expected);
    EXPECT_EQ(clock.Played(when), written);
    EXPECT_EQ(clock.Played(when - 1ns), written - 1);
}

} // namespace
