/*
 * Pure string and rectangle helpers that the main window calls. Trimming, target naming and the
 * file name part work only on '/' separators and '.' positions. The two rectangle functions centre
 * a size inside a frame. The text helpers format with bounded snprintf buffers.
 * ConversionPreviewRect and ConversionFormatText share the rule that a 90 or 270 degree rotation
 * exchanges width and height.
 */
#include "framzel/app/rules/MainWindowRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace fz::app {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only these two angles exchange width and height; 0, 180 and any other value keep them.
bool RotatesSideways(const ConvertParams& params) {
    return params.rotate == 90 || params.rotate == 270;
}

} // namespace

std::string TrimLeft(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    return std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) {
    return TrimLeft(TrimRight(text));
}

std::string CompleteTargetPath(std::string_view source, std::string_view target) {
    std::string completed(target);
    const std::size_t sourceSlash = source.rfind('/');
    // A source slash at index 0 is the root, so "/clip.avi" adds no folder. "dir/a.avi" with "b"
    // becomes "dir/b", then "dir/b.mp4" below.
    if (sourceSlash != std::string_view::npos && sourceSlash != 0 &&
        target.find('/') == std::string_view::npos)
        completed = std::string(source.substr(0, sourceSlash)) + "/" + completed;

    const std::size_t targetSlash = completed.rfind('/');
    const std::size_t nameStart = targetSlash == std::string::npos ? 0 : targetSlash + 1;
    const std::string_view name = std::string_view(completed).substr(nameStart);
    // Only the name's first '.' is tested: "x." (dot last) gets "mp4", while "a.b." has its first
    // dot at 1 of 4 and stays as typed.
    const std::size_t firstDot = name.find('.');
    if (firstDot == std::string_view::npos)
        completed += ".mp4";
    else if (firstDot + 1 == name.size())
        completed += "mp4";
    return completed;
}

std::string TargetForBrowsedSource(std::string_view source, std::string_view currentTarget) {
    const std::size_t slash = source.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = source.rfind('.');
    // A last '.' before the name start lies in a folder, e.g. "/a.d/clip" has dot 2 and nameStart
    // 5, so the current target is kept.
    if (dot == std::string_view::npos || dot == 0 || dot < nameStart)
        return std::string(currentTarget);
    return std::string(source.substr(0, dot)) + ".mp4";
}

std::string FileNamePart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

QRect ConversionPreviewRect(const QRect& frame, const ConvertParams& params, bool rotatePreview) {
    int width = params.width;
    int height = params.height;
    if (rotatePreview && RotatesSideways(params))
        std::swap(width, height);
    // QRect's right() is inclusive; the frame's right and bottom edges lie just outside it.
    const int right = frame.left() + frame.width();
    const int bottom = frame.top() + frame.height();
    // Halves truncate, so an odd size loses a pixel: a frame at 0 of width 101 gives centre 50,
    // and width 31 gives left 35 and width 30.
    const int centreX = frame.left() + (right - frame.left()) / 2;
    const int centreY = frame.top() + (bottom - frame.top()) / 2;
    const int left = centreX - width / 2;
    const int top = centreY - height / 2;
    return QRect(left, top, (centreX + width / 2) - left, (centreY + height / 2) - top);
}

QRect PlaybackPictureRect(const QRect& frame, long width, long height) {
    // Sizes are compared as long before the narrowing casts. Negative or oversized values fall
    // through to the whole frame.
    if (width <= frame.width() && height <= frame.height() && width >= 0 && height >= 0) {
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        return QRect(frame.left() + frame.width() / 2 - w / 2,
                     frame.top() + frame.height() / 2 - h / 2, w, h);
    }
    return frame;
}

std::string FormatText(long width, long height, long sampleRate, long channels) {
    char text[96];
    std::snprintf(text, sizeof text, "%ld x %ld ( %ld:%s )", width, height, sampleRate,
                  channels == 1 ? "mono" : "stereo");
    return text;
}

std::string ConversionFormatText(const ConvertParams& params) {
    long width = params.width;
    long height = params.height;
    if (RotatesSideways(params))
        std::swap(width, height);
    return FormatText(width, height, params.samplerate, params.channels);
}

std::string TimeText(long currentMs, long totalMs) {
    // Milliseconds truncate to whole seconds: 75999 ms reads as 75 s, "1:15".
    const long current = std::max(currentMs, 0L) / 1000;
    const long total = std::max(totalMs, 0L) / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%02ld/%ld:%02ld", current / 60, current % 60, total / 60,
                  total % 60);
    return text;
}

int ConversionPercent(long currentMs, long totalMs) {
    // 2999 of 10000 gives 29.99, and +0.1 makes 30.09, truncated to 30. A zero total gives an
    // infinity, which the clamp limits to the int range, or NaN for 0/0, which returns 0.
    const double percent = static_cast<double>(currentMs) * 100.0 / static_cast<double>(totalMs);
    const double limited =
        std::clamp(percent + 0.1, static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return std::isnan(limited) ? 0 : static_cast<int>(limited);
}

std::string PrerequisiteMessage(bool dxOk, long dxMain, long dxSub, bool wmpOk, long wmpMain) {
    std::string message;
    // DirectX passes at 8.1 and above or any main version over 8; 8.0 or a failed query (dxOk
    // false) adds the DirectX line.
    if (!(dxOk && (dxMain > 8 || (dxMain == 8 && dxSub >= 1))))
        message = " Make sure to install the following softwares: \n\n DirectX8.1 (or upper "
                  "version)";
    if (!(wmpOk && wmpMain >= 9)) {
        // When both are missing, the Media Player line is appended after the DirectX line, so the
        // heading appears once.
        if (!message.empty())
            message += "  \n Windows Media Player 9 ( or upper version)";
        else
            message = " Make sure to install the following softwares: \n\n Windows Media Player "
                      "9 ( or upper version)";
    }
    return message;
}

} // namespace fz::app
