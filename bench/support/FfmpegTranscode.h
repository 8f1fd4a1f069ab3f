#pragma once

#include <cstdint>
#include <string>

namespace fz::bench {

// What FFmpeg's own transcode is asked to make: motion JPEG pictures of this size and rate and
// IMA ADPCM sound of this rate and channel count, in an AVI file.
struct TranscodeSettings {
    int width = 320;
    int height = 240;
    int picturesPerSecond = 6;
    int quantiser = 3; // the MJPEG encoder's fixed quantiser (2 best .. 31 worst)
    int sampleRate = 8000;
    int channels = 1;
};

// What a transcode wrote. `ok` is false when the source could not be opened or the file could
// not be written.
struct TranscodeCounts {
    bool ok = false;
    long pictures = 0;             // pictures encoded
    std::int64_t soundSamples = 0; // sample frames encoded
};

// The baseline of the conversion benchmarks: FFmpeg's libraries doing in one process what its
// command-line tool does for "-vf scale=W:H -r N -c:v mjpeg -c:a adpcm_ima_wav -ar R -ac C"
// into an AVI: one demuxing thread; the picture and sound decoders with FFmpeg's own choice of
// decoder threads (frame + slice); every decoded picture whose time falls on the next output
// slot is scaled (libswscale, bicubic, as the tool's default) and encoded, the others dropped;
// the sound resampled and mixed down by libswresample and encoded in the encoder's frames.
// The first picture and sound stream are used. Any thread; the caller owns nothing.
TranscodeCounts TranscodeToMjpegAdpcmAvi(const std::string& source, const std::string& target,
                                         const TranscodeSettings& settings = {});

} // namespace fz::bench
