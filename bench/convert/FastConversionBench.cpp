// The whole fast conversion against two FFmpeg baselines, on a generated 640 x 480 25-fps
// MPEG-4 / MP3 AVI, all in the same run:
//   decode-only   libavformat + libavcodec, every packet of both streams decoded, FFmpeg's
//                 own choice of decoder threads (frame + slice), as the conversion's source has
//   transcode     FFmpeg's libraries making what the conversion makes, the way FFmpeg's tool
//                 would: MJPEG 320 x 240 at 6 pictures per second + IMA ADPCM 8000 Hz mono in
//                 an AVI (bench/support/FfmpegTranscode.h)
//   conversion    the control's ConvertStart in fast mode (settings 320 x 240, 6.01 pictures
//                 per second, YUV422 JPEG, quality 80, 8000 Hz mono), through the real media
//                 graph and filters, up to the written movie
// Each run is a child process of its own, so that its peak memory is its own: the child's
// getrusage high-water mark of resident memory (VmHWM), which includes the pages of files the
// run maps and reads. The servers are registered into a private settings store first.
//
// Usage: convert_fast_bench [SECONDS] [--content natural|pattern] [--rounds N]
//                           [--only decode|transcode|conversion] [--memory S1,S2,...]
//                           [--source FILE]
//   SECONDS   the source's length (default 60; 600 for the ten-minute run)
//   --content the source's pictures: "natural" (camera-like detail, the decode cost of real
//             video; the default) or "pattern" (the cheap test pattern)
//   --rounds  runs of each kind in turn; the median is printed (default 1)
//   --only    one kind of run (for a profiler)
//   --memory  instead of the comparison: the conversion's peak memory for sources of these
//             lengths in seconds, and the straight line through them taken to 2 hours
//   --source  the source file to use, written there first when it does not exist (kept, so
//             that later runs and a profiler skip the writing)
#include "bench/support/FfmpegDecodeOnly.h"
#include "bench/support/FfmpegTranscode.h"
#include "fzctrl/control/CFramzelCtrl.h"
#include "tools/mediagen/ClipGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The fast conversion through the control, as the program starts it. True when the movie was
// written.
bool Convert(const std::string& source, const fs::path& folder) {
    fz::CFramzelCtrl ctrl;
    fz::ConvertParams params{};
    params.width = 320;
    params.height = 240;
    params.framerate = 5;
    params.samplerate = 8000;
    params.bitrate = 24000;
    params.channels = 1;
    params.quality = 80;
    params.jpegformat = 1;
    std::strncpy(params.temp_path, (folder.string() + "/").c_str(), sizeof params.temp_path - 1);
    ctrl.ConvertSetParam(reinterpret_cast<long>(&params));
    const std::string target = (folder / "movie.mp4").string();
    fz::Bool ok = fz::kFalse;
    ctrl.ConvertStart(source.c_str(), target.c_str(), fz::kTrue, &ok);
    std::error_code error;
    return ok != fz::kFalse && fs::file_size(target, error) > 0;
}

bool Transcode(const std::string& source, const fs::path& folder) {
    const auto counts =
        fz::bench::TranscodeToMjpegAdpcmAvi(source, (folder / "ffmpeg.avi").string());
    return counts.ok && counts.pictures > 0 && counts.soundSamples > 0;
}

struct Run {
    bool ok = false;
    double seconds = 0;    // wall clock
    double cpuSeconds = 0; // user + system, every thread
    long peakKiB = 0;
};

// Runs `job` in a child process; its wall time, processor time and peak resident memory.
Run InChild(const std::function<bool()>& job) {
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The engine's diagnostics (the encoder's lines for every picture) go to standard
        // output; they are not the bench's figures.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        _exit(job() ? 0 : 1);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// The run with the median wall time of several (all must have succeeded).
Run Median(std::vector<Run> runs) {
    if (runs.empty() || std::any_of(runs.begin(), runs.end(), [](const Run& r) { return !r.ok; }))
        return {};
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

bool RegisterServers(const fs::path& bin) {
    for (const char* library : {"libfzmedia.so", "libfzdsp.so"}) {
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + (bin / "fzregsvr").string() +
                                    "' '" + (bin / library).string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return true;
}

struct Arguments {
    double seconds = 60;
    fz::mediagen::ClipContent content = fz::mediagen::ClipContent::Natural;
    int rounds = 1;
    std::string only;
    std::vector<double> memoryLengths;
    std::string source;
};

bool Parse(int argc, char** argv, Arguments& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--content" && hasValue) {
            const auto content = fz::mediagen::ContentFromName(argv[++i]);
            if (!content)
                return false;
            a.content = *content;
        } else if (word == "--rounds" && hasValue) {
            a.rounds = std::atoi(argv[++i]);
        } else if (word == "--only" && hasValue) {
            a.only = argv[++i];
        } else if (word == "--memory" && hasValue) {
            std::istringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                a.memoryLengths.push_back(std::atof(item.c_str()));
        } else if (word == "--source" && hasValue) {
            a.source = argv[++i];
        } else if (!word.empty() && word[0] != '-') {
            a.seconds = std::atof(word.c_str());
        } else {
            return false;
        }
    }
    const bool onlyKnown =
        a.only.empty() || a.only == "decode" || a.only == "transcode" || a.only == "conversion";
    const bool lengthsPositive =
        std::all_of(a.memoryLengths.begin(), a.memoryLengths.end(), [](double s) { return s > 0; });
    return a.seconds > 0 && a.rounds > 0 && onlyKnown && lengthsPositive;
}

bool WriteSource(const std::string& path, double seconds, fz::mediagen::ClipContent content) {
    fz::mediagen::ClipOptions options;
    options.kind = fz::mediagen::ClipKind::AviMpeg4Mp3;
    options.durationSeconds = seconds;
    options.width = 640;
    options.height = 480;
    options.content = content;
    std::string error;
    const auto start = Clock::now();
    if (!fz::mediagen::WriteClip(path, options, &error)) {
        std::fprintf(stderr, "the source could not be written: %s\n", error.c_str());
        return false;
    }
    std::printf("source: %.0f s, 640 x 480, 25 pictures per second, MPEG-4 / MP3, %s, %.1f MB "
                "(written in %.0f s)\n",
                seconds, std::string(fz::mediagen::ContentName(content)).c_str(),
                static_cast<double>(fs::file_size(path)) / 1e6,
                std::chrono::duration<double>(Clock::now() - start).count());
    return true;
}

void PrintRun(const char* name, const Run& run) {
    std::printf("%-12s %8.2f s  cpu %8.2f s  peak %7.1f MB%s\n", name, run.seconds, run.cpuSeconds,
                static_cast<double>(run.peakKiB) / 1024.0, run.ok ? "" : "  FAILED");
}

// The comparison at one length. 0 when every run succeeded.
int Compare(const Arguments& a, const std::string& source, const fs::path& work) {
    std::vector<Run> decodes, transcodes, conversions;
    auto wanted = [&](const char* kind) { return a.only.empty() || a.only == kind; };
    for (int round = 0; round < a.rounds; ++round) {
        if (wanted("decode"))
            decodes.push_back(InChild([&] { return fz::bench::DecodeOnly(source).pictures > 0; }));
        if (wanted("transcode"))
            transcodes.push_back(InChild([&] { return Transcode(source, work); }));
        if (wanted("conversion"))
            conversions.push_back(InChild([&] { return Convert(source, work); }));
    }
    const Run decode = Median(decodes);
    const Run transcode = Median(transcodes);
    const Run convert = Median(conversions);
    if (wanted("decode"))
        PrintRun("decode-only", decode);
    if (wanted("transcode"))
        PrintRun("transcode", transcode);
    if (wanted("conversion"))
        PrintRun("conversion", convert);
    if (!a.only.empty())
        return (decode.ok || transcode.ok || convert.ok) ? 0 : 1;
    if (!decode.ok || !transcode.ok || !convert.ok)
        return 1;
    std::printf("conversion / decode-only: %.2f  (goal <= 1.2)\n",
                convert.seconds / decode.seconds);
    std::printf("conversion / FFmpeg transcode: %.2f  (goal < 1)\n",
                convert.seconds / transcode.seconds);
    return 0;
}

// The conversion's peak memory at several lengths, and the least-squares line through them
// taken to a two-hour source. 0 when every run succeeded.
int MeasureMemory(const Arguments& a, const fs::path& root) {
    std::vector<double> lengths, peaks;
    for (const double seconds : a.memoryLengths) {
        const std::string source = (root / "memory.avi").string();
        if (!WriteSource(source, seconds, a.content))
            return 1;
        const Run convert = InChild([&] { return Convert(source, root / "work"); });
        const Run decode = InChild([&] { return fz::bench::DecodeOnly(source).pictures > 0; });
        std::printf("  %6.0f s: conversion %6.1f s, peak %7.1f MB; decode-only peak %7.1f MB%s\n",
                    seconds, convert.seconds, static_cast<double>(convert.peakKiB) / 1024.0,
                    static_cast<double>(decode.peakKiB) / 1024.0,
                    convert.ok && decode.ok ? "" : "  FAILED");
        if (!convert.ok)
            return 1;
        lengths.push_back(seconds);
        peaks.push_back(static_cast<double>(convert.peakKiB) / 1024.0);
        fs::remove(source);
    }
    if (lengths.size() < 2)
        return 0;
    const double n = static_cast<double>(lengths.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        sx += lengths[k];
        sy += peaks[k];
        sxx += lengths[k] * lengths[k];
        sxy += lengths[k] * peaks[k];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double base = (sy - slope * sx) / n;
    std::printf("peak memory = %.1f MB + %.3f MB per source minute; a 2-hour source: %.0f MB "
                "(goal <= 300)\n",
                base, slope * 60.0, base + slope * 7200.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        std::fprintf(stderr,
                     "usage: %s [SECONDS] [--content natural|pattern] [--rounds N] "
                     "[--only decode|transcode|conversion] [--memory S1,S2,...] "
                     "[--source FILE]\n",
                     argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    char pattern[] = "/tmp/fzbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    for (const char* sub : {"registry", "c", "work"})
        fs::create_directories(root / sub);
    setenv("FRAMZEL_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("FRAMZEL_DRIVE_C", (root / "c").c_str(), 1);
    setenv("FRAMZEL_AUDIO", "null", 1);

    int result = 1;
    const std::string source =
        arguments.source.empty() ? (root / "source.avi").string() : arguments.source;
    if (!RegisterServers(fs::path(FRAMZEL_BINARY_DIR) / "bin")) {
        std::fprintf(stderr, "the media and filter servers could not be registered\n");
    } else if (!arguments.memoryLengths.empty()) {
        result = MeasureMemory(arguments, root);
    } else if (fs::exists(source) || WriteSource(source, arguments.seconds, arguments.content)) {
        result = Compare(arguments, source, root / "work");
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return result;
}
