/*
 * Test helpers for the play tests: they read the sample data of a WAVE file, run the thread's
 * window messages until a condition holds or time runs out, and provide an off-screen preview
 * window that counts end-of-movie messages and reads its picture back. They also check whether
 * drive C holds any file and whether a pixel is close to a colour.
 */
#include "tests/play/PlayTestSupport.h"

#include "fzctrl/play/CMoviePlayer.h"
#include "platform/com/ModuleCounts.h"
#include "platform/time/TickCount.h"
#include "platform/ui/WindowMessages.h"
#include "platform/ui/WindowPicture.h"
#include "tests/support/IsolatedEnvironment.h"

#include <cstdlib>
#include <cstring>

// The convert area that the player links holds COM objects (the conversion graph); they are
// counted per program, and the play tests are the program here.
FZ_COM_DEFINE_MODULE()

namespace fz::test {

// Walks the RIFF chunks after the 12-byte "RIFF"/"WAVE" header and returns the first "data"
// chunk's bytes as 16-bit samples; the format chunk is not checked. A file too short for the
// header, with a wrong header, or without a data chunk gives an empty vector.
std::vector<std::int16_t> ReadWaveSamples(const std::filesystem::path& path) {
    const std::string bytes = ReadFile(path);
    std::vector<std::int16_t> samples;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    std::size_t pos = 12;
    // Each chunk has an 8-byte header: a four-byte id, then a 32-bit size.
    while (pos + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (bytes.compare(pos, 4, "data") == 0) {
            // A size larger than the bytes left is clamped, and an odd trailing byte is dropped:
            // if the header says 10 but only 7 bytes follow, the result is 3 samples.
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - pos - 8) / 2;
            samples.resize(n);
            std::memcpy(samples.data(), bytes.data() + pos + 8, n * 2);
            return samples;
        }
        // Chunks of odd size are followed by one pad byte, so the next header starts at an even
        // offset.
        pos += 8 + size + (size & 1);
    }
    return samples;
}

// `done` is checked before the deadline, so a condition that already holds returns true even with
// timeoutMs 0. Between checks the loop waits at most 5 ms for a message.
bool PumpUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    const std::uint64_t end = time::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (time::GetTickCount64() >= end)
            return false;
        ui::PumpMessages();
        ui::WaitMessage(5);
    }
    return true;
}

PreviewWindow::PreviewWindow(int width, int height) {
    // The lambda holds its own copy of the shared counter, so the window procedure never depends
    // on this object's address.
    auto count = endMessages;
    handle = ui::CreateOffscreenWindow(
        width, height,
        [count](ui::WindowHandle, std::uint32_t message, std::uintptr_t wParam,
                std::intptr_t lParam) -> std::intptr_t {
            // Only end-of-movie messages whose two parameters are both zero are counted.
            if (message == kEndOfMovieMessage && wParam == 0 && lParam == 0)
                ++*count;
            return 0;
        });
}

PreviewWindow::~PreviewWindow() {
    ui::DestroyWindow(handle);
}

std::uint32_t PreviewWindow::PixelAt(int x, int y) const {
    ui::WindowPicture picture;
    // 0xFFFFFFFF is returned when the picture cannot be read or x, y lie beyond its right or
    // bottom edge; Near tells it apart from real pixels, because its top byte is set.
    if (!ui::ReadWindowPicture(handle, &picture) || x >= picture.width || y >= picture.height)
        return 0xFFFFFFFF;
    return picture.At(x, y);
}

std::uint64_t PreviewWindow::DrawCount() const {
    ui::WindowPicture picture;
    ui::ReadWindowPicture(handle, &picture);
    return picture.drawCount;
}

bool NoFileInDriveC() {
    const std::filesystem::path folder = DriveCDir();
    return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
}

// Compares each 8-bit component on its own: 0x00FF8000 against (250, 130, 0) with tolerance 6
// differs by 5, 2 and 0, so the result is true.
bool Near(std::uint32_t pixel, Rgb colour, int tolerance) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return std::abs(r - colour.r) <= tolerance && std::abs(g - colour.g) <= tolerance &&
           std::abs(b - colour.b) <= tolerance;
}

} // namespace fz::test
