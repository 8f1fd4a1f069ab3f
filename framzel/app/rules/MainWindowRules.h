#pragma once

#include "fzctrl/control/ConvertParams.h"

#include <QRect>
#include <string>
#include <string_view>

// The main window's rules that decide names, rectangles and texts, kept apart from the window
// so that tests call them without one. Paths are host paths ('/' separates folders). Pure
// functions; any thread.
namespace fz::app {

// White space as the window's edits are trimmed: ' ', '\t', '\n', '\v', '\f', '\r'.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

// The target that Start converts to. A target without any '/' goes into the source's folder
// ("/in/clip.avi" + "out" gives "/in/out"); a source without a folder leaves it relative, and a
// source directly under the root ("/clip.avi") leaves it as typed. Then the target's name (the
// text after its last '/') gets the extension "mp4": "out" → "out.mp4", "out." → "out.mp4";
// a name with a '.' elsewhere keeps it ("a.b." stays "a.b.", "a.avi" stays "a.avi").
std::string CompleteTargetPath(std::string_view source, std::string_view target);

// The target proposed when a source is chosen with the browse button: the source up to the
// last '.' of its file name, then ".mp4", when that '.' is not the first character of the
// whole path; otherwise `currentTarget` unchanged (a name without any '.').
std::string TargetForBrowsedSource(std::string_view source, std::string_view currentTarget);

// The file name part of a path: the text after its last '/' (the whole text without one).
std::string FileNamePart(std::string_view path);

// The preview rectangle of a conversion: a width × height rectangle centred on the frame's
// client rectangle, halves rounded toward zero, not limited to the frame. Width and height are
// exchanged when the record rotates by 90 or 270 degrees and the rotate-preview flag is set.
QRect ConversionPreviewRect(const QRect& frame, const ConvertParams& params, bool rotatePreview);

// The picture rectangle of a play-back: a movie that fits the frame is centred at its own size;
// a larger one fills the whole frame.
QRect PlaybackPictureRect(const QRect& frame, long width, long height);

// "%d x %d ( %d:%s )" with "mono" for one channel and "stereo" otherwise.
std::string FormatText(long width, long height, long sampleRate, long channels);
// The format text of a conversion: the record's size, exchanged for a rotation of 90 or 270
// whatever the rotate-preview flag says, its sample rate and channels.
std::string ConversionFormatText(const ConvertParams& params);

// "%d:%02d/%d:%02d" from two millisecond times, minutes not limited to 59: 75 s of 3700 s
// read "1:15/61:40". Negative times count as 0.
std::string TimeText(long currentMs, long totalMs);

// The conversion's progress in percent, as the progress timer computes it: truncate(current ×
// 100 / total + 0.1); `total` must not be 0.
int ConversionPercent(long currentMs, long totalMs);

// The start-up check's message for the installed platform versions, empty when both suffice
// (DirectX 8.1 or later, Media Player 9 or later).
std::string PrerequisiteMessage(bool dxOk, long dxMain, long dxSub, bool wmpOk, long wmpMain);

} // namespace fz::app
