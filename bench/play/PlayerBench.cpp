// The movie player's cost and pacing: a 320 × 240, 15 frames per second KQFF movie of the ADPCM
// kind (8000 Hz mono sound) played to the silent device with an off-screen preview window, as
// the control plays it (MoviePlayback, the engine's frame handler, the preview drawer).
//
// For every round it prints:
//   - the CPU time per second of playback (every thread of the process) against a baseline
//     measured in the same round (the median of five passes): libjpeg-turbo decoding the same
//     pictures from memory to RGB plus the ADPCM decode of the same sound, with no pacing and no
//     drawing; then where the player's time goes: per thread, and the player's own decode and
//     stretch timed alone;
//   - the offset of each drawn frame against the play clock (the sound decoder's position,
//     which paces the pictures; goal: one frame interval at most), read from the player at the
//     moment of each draw, and against the sound the device has actually played.
//
// Usage: player_bench [ROUNDS]   (default 3)
#include "fzctrl/convert/AdpcmCodec.h"
#include "fzctrl/play/CFrameImage.h"
#include "fzctrl/play/CMoviePlayer.h"
#include "fzctrl/play/MoviePlayback.h"
#include "fzctrl/play/PlaybackClock.h"
#include "platform/com/ModuleCounts.h"
#include "platform/ui/DrawDib.h"
#include "platform/ui/WindowMessages.h"
#include "platform/ui/WindowPicture.h"
#include "tests/support/fixtures/MovieFixture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

// The convert area linked here holds COM objects, counted per program.
FZ_COM_DEFINE_MODULE()

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFramesPerSecond = 15;
constexpr int kSeconds = 6;
constexpr int kSampleRate = 8000;

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// CPU time of every thread of the process, by thread id, in milliseconds (the scheduler's
// nanosecond run time).
std::map<long, double> ThreadTimes() {
    std::map<long, double> times;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "schedstat");
        double runNs = 0;
        if (stat >> runNs)
            times[std::stol(entry.path().filename().string())] = runNs / 1e6;
    }
    return times;
}

// A textured picture (gradients and noise), so that decoding costs what a real frame costs.
std::vector<std::uint8_t> TexturedJpeg(int index) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(kWidth * 3);
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(index);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 28);
            row[static_cast<std::size_t>(3 * x)] =
                static_cast<std::uint8_t>((x + index * 4) & 0xFF);
            row[static_cast<std::size_t>(3 * x + 1)] =
                static_cast<std::uint8_t>((y * 2 + n) & 0xFF);
            row[static_cast<std::size_t>(3 * x + 2)] =
                static_cast<std::uint8_t>(((x ^ y) + index * 8 + n) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

void DecodeFromMemory(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& rgb) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    rgb.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The work measured alone, per second of movie, on this thread.
struct AloneMs {
    double baseline = 0;    // libjpeg-turbo to RGB from memory + the ADPCM decode
    double frameDecode = 0; // the player's decode: straight to the bottom-up BGR bitmap
    double stretch = 0;     // the preview drawer's stretch of each decoded frame
    double adpcm = 0;
};

AloneMs MeasureAlone(const fz::test::KqffAdpcmMovie& movie) {
    AloneMs alone;
    double start = ThreadCpuMs();
    std::vector<std::uint8_t> rgb;
    for (const auto& frame : movie.frames)
        DecodeFromMemory(frame, rgb);
    std::vector<std::int16_t> pcm(movie.adpcm.size() * 2);
    fz::AdpcmState state;
    fz::AdpcmDecode(movie.adpcm.data(), pcm.data(), static_cast<int>(pcm.size()), &state);
    alone.baseline = (ThreadCpuMs() - start) / kSeconds;

    start = ThreadCpuMs();
    fz::AdpcmState again;
    fz::AdpcmDecode(movie.adpcm.data(), pcm.data(), static_cast<int>(pcm.size()), &again);
    alone.adpcm = (ThreadCpuMs() - start) / kSeconds;

    // One working picture for every frame, as the frame handler keeps it.
    fz::CFrameImage image;
    start = ThreadCpuMs();
    for (const auto& frame : movie.frames)
        image.LoadJpegData(frame.data(), frame.size());
    alone.frameDecode = (ThreadCpuMs() - start) / kSeconds;

    const fz::ui::WindowHandle window = fz::ui::CreateOffscreenWindow(kWidth, kHeight);
    const fz::ui::DrawDibHandle draw = fz::ui::DrawDibOpen();
    const fz::ui::DibFormat format = fz::ui::DibFormatOf(image.Header());
    start = ThreadCpuMs();
    for (std::size_t i = 0; i < movie.frames.size(); ++i) {
        const fz::ui::DeviceContext dc = fz::ui::GetDC(window);
        fz::ui::DrawDibDraw(draw, dc, 0, 0, kWidth, kHeight, format, image.Pixels(),
                            image.RowBytes() * kHeight, 0, 0, kWidth, kHeight, 0);
        fz::ui::ReleaseDC(window, dc);
    }
    alone.stretch = (ThreadCpuMs() - start) / kSeconds;
    fz::ui::DrawDibClose(draw);
    fz::ui::DestroyWindow(window);
    return alone;
}

// The median of several measurements of each, so that one disturbed pass on a shared machine
// does not move the ratio.
AloneMs MedianAlone(const fz::test::KqffAdpcmMovie& movie) {
    constexpr int kPasses = 5;
    std::vector<AloneMs> passes;
    for (int i = 0; i < kPasses; ++i)
        passes.push_back(MeasureAlone(movie));
    const auto median = [&](double AloneMs::*field) {
        std::vector<double> values;
        for (const AloneMs& pass : passes)
            values.push_back(pass.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    AloneMs result;
    result.baseline = median(&AloneMs::baseline);
    result.frameDecode = median(&AloneMs::frameDecode);
    result.stretch = median(&AloneMs::stretch);
    result.adpcm = median(&AloneMs::adpcm);
    return result;
}

// One drawn frame: the play clock and the sound played when it was drawn, and on which thread.
struct DrawRecord {
    std::uint32_t playClockMs = 0;
    std::optional<std::uint32_t> playedSoundMs;
    long thread = 0;
};

struct PlayerRun {
    double cpuMsPerSecond = 0;
    std::map<std::string, double> threadMsPerSecond; // control, audio, device and others
    std::vector<DrawRecord> draws;
    std::uint32_t totalTime = 0;
    bool clockMissing = false; // a draw came before the clock could be taken
};

std::optional<PlayerRun> PlayOnce(const std::string& path) {
    PlayerRun run;
    std::atomic<bool> ended{false};
    double cpuEnd = 0;
    std::map<long, double> threadsAfter;
    // The end-of-movie message runs here while the audio thread waits for it: every thread of
    // the playback still exists, so this is where their times are read.
    const fz::ui::WindowHandle window =
        fz::ui::CreateOffscreenWindow(kWidth, kHeight,
                                      [&](fz::ui::WindowHandle, std::uint32_t message,
                                          std::uintptr_t, std::intptr_t) -> std::intptr_t {
                                          if (message == fz::kEndOfMovieMessage && !ended) {
                                              cpuEnd = ProcessCpuMs();
                                              threadsAfter = ThreadTimes();
                                              ended = true;
                                          }
                                          return 0;
                                      });
    fz::MoviePlayback playback;
    playback.SetPreviewTarget({window, 0, 0, kWidth, kHeight});

    // The clock is the player's, taken on this (the control's) thread: inside the prefill's
    // first draw, which runs here within PlayStart, or right after PlayStart. The audio thread
    // draws only once the prefill is over and reads it under the lock.
    const long controlThread = static_cast<long>(gettid());
    std::mutex lock;
    std::optional<fz::PlaybackClock> clock;
    fz::ui::SetDrawObserver(window, [&](fz::ui::WindowHandle, const fz::ui::Rect&) {
        const long thread = static_cast<long>(gettid());
        std::lock_guard hold(lock);
        if (!clock && thread == controlThread)
            clock = playback.Player().Clock();
        if (!clock) {
            run.clockMissing = true;
            return;
        }
        DrawRecord record;
        record.playClockMs = clock->PlayTimeMs();
        std::uint32_t played = 0;
        if (clock->PlayedSoundMs(played))
            record.playedSoundMs = played;
        record.thread = thread;
        run.draws.push_back(record);
    });

    const std::map<long, double> threadsBefore = ThreadTimes();
    const double cpuStart = ProcessCpuMs();
    if (!playback.PlayStart(path)) {
        fz::ui::DestroyWindow(window);
        return std::nullopt;
    }
    {
        std::lock_guard hold(lock);
        if (!clock)
            clock = playback.Player().Clock();
    }
    // A host waits for messages; the end-of-movie message wakes it.
    while (!ended) {
        fz::ui::PumpMessages();
        fz::ui::WaitMessage(1000);
    }
    const double cpu = cpuEnd - cpuStart;
    run.totalTime = playback.TotalTime();
    {
        std::lock_guard hold(lock);
        clock.reset();
    }
    playback.PlayStop();
    fz::ui::SetDrawObserver(window, {});
    fz::ui::DestroyWindow(window);

    run.cpuMsPerSecond = cpu / kSeconds;
    long audioThread = 0;
    for (const DrawRecord& record : run.draws)
        if (record.thread != controlThread)
            audioThread = record.thread;
    for (const auto& [thread, ms] : threadsAfter) {
        const auto before = threadsBefore.find(thread);
        const double used = ms - (before == threadsBefore.end() ? 0.0 : before->second);
        const char* name = thread == controlThread         ? "control"
                           : thread == audioThread         ? "audio"
                           : before == threadsBefore.end() ? "device and others"
                                                           : "others";
        run.threadMsPerSecond[name] += used / kSeconds;
    }
    return run;
}

struct OffsetSummary {
    std::size_t count = 0;
    double mean = 0;
    double mostEarly = 0; // the most negative offset (0 when none is early)
    double mostLate = 0;  // the most positive offset (0 when none is late)
};

OffsetSummary Summarise(const std::vector<double>& offsets) {
    OffsetSummary summary;
    summary.count = offsets.size();
    if (offsets.empty())
        return summary;
    double sum = 0;
    for (double o : offsets) {
        sum += o;
        summary.mostEarly = std::min(summary.mostEarly, o);
        summary.mostLate = std::max(summary.mostLate, o);
    }
    summary.mean = sum / static_cast<double>(offsets.size());
    return summary;
}

void PrintOffsets(const char* against, const OffsetSummary& s) {
    std::printf(
        "  against %s: %zu frames, mean %+.1f ms, most early %+.0f ms, most late %+.0f ms\n",
        against, s.count, s.mean, s.mostEarly, s.mostLate);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("framzel_player_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "c");
    setenv("FRAMZEL_DRIVE_C", (folder / "c").c_str(), 1);
    setenv("FRAMZEL_AUDIO", "null", 1);

    fz::test::KqffAdpcmMovie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.sampleRate = kSampleRate;
    movie.adpcm = fz::test::NoiseBytes(static_cast<std::size_t>(kSampleRate / 2 * kSeconds));
    for (int i = 0; i < kFramesPerSecond * kSeconds; ++i)
        movie.frames.push_back(TexturedJpeg(i));
    const std::string path = (folder / "bench.kqf").string();
    fz::test::WriteBytes(path, fz::test::BuildKqffAdpcm(movie));

    std::printf("player: %dx%d, %d frames/s, %d s of 8000 Hz mono IMA-ADPCM, null audio, "
                "off-screen window\n",
                kWidth, kHeight, kFramesPerSecond, kSeconds);
    std::printf("The play clock is the sound decoder's position: it leads the sound played by "
                "the buffers queued at the device (8 buffers of 20 ms here), and paces the "
                "pictures.\n");
    int status = 0;
    for (int round = 1; round <= rounds; ++round) {
        const AloneMs alone = MedianAlone(movie);
        const std::optional<PlayerRun> run = PlayOnce(path);
        if (!run) {
            std::fprintf(stderr, "player_bench: the movie did not start\n");
            status = 1;
            break;
        }
        std::printf("round %d\n", round);
        std::printf("  CPU per second of playback: player %.1f ms, baseline (libjpeg-turbo to RGB "
                    "from memory + ADPCM) %.1f ms, ratio %.2f\n",
                    run->cpuMsPerSecond, alone.baseline, run->cpuMsPerSecond / alone.baseline);
        std::printf("  by thread (ms per second):");
        for (const auto& [name, ms] : run->threadMsPerSecond)
            std::printf(" %s %.1f;", name.c_str(), ms);
        const auto threadMs = [&](const char* name) {
            const auto found = run->threadMsPerSecond.find(name);
            return found == run->threadMsPerSecond.end() ? 0.0 : found->second;
        };
        const double ownMs = threadMs("audio") + threadMs("control");
        std::printf("\n  the player's own threads (audio and control, without the wave-out "
                    "device's): %.1f ms, ratio %.2f",
                    ownMs, ownMs / alone.baseline);
        std::printf("\n  alone (ms per second): the player's decode to the bitmap %.1f, the "
                    "stretch %.1f, ADPCM %.2f\n",
                    alone.frameDecode, alone.stretch, alone.adpcm);

        // Frame k is due at next(k) = trunc(next(k - 1) + total / frames), from 0.
        const double interval = static_cast<double>(run->totalTime) / movie.frames.size();
        std::vector<double> playClock;
        std::vector<double> playedSound;
        std::uint32_t due = 0;
        for (const DrawRecord& record : run->draws) {
            playClock.push_back(static_cast<double>(record.playClockMs) - due);
            if (record.playedSoundMs)
                playedSound.push_back(static_cast<double>(*record.playedSoundMs) - due);
            due = static_cast<std::uint32_t>(due + interval);
        }
        const OffsetSummary clock = Summarise(playClock);
        std::printf("  frames drawn %zu of %zu; offset of each drawn frame (ms, + late, - early; "
                    "goal within one frame interval, %.1f ms):\n",
                    run->draws.size(), movie.frames.size(), interval);
        PrintOffsets("the play clock", clock);
        PrintOffsets("the sound played (the device's position)", Summarise(playedSound));
        if (run->clockMissing)
            std::printf("  (some draws came before the clock could be read)\n");
        const bool met = clock.count == movie.frames.size() && clock.mostLate <= interval &&
                         -clock.mostEarly <= interval;
        std::printf("  goal against the play clock: %s\n", met ? "met" : "MISSED");
        if (!met)
            status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
