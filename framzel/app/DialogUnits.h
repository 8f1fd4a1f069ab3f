#pragma once

#include <QFont>
#include <QRect>

namespace fz::app {

// Converts the window templates' dialog units into pixels for a font, as dialog templates are
// laid out: the horizontal base unit is the average width of the 52 letters of the Latin
// alphabet in that font, the vertical one the font's line height; x and widths are multiplied
// by the horizontal base unit ÷ 4, y and heights by the vertical base unit ÷ 8, each rounded to
// the nearest pixel. Layouts built with it keep their proportions on any font size.
//
// Used by the window classes on the GUI thread when they place their controls.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // For tests and fixed layouts: the two base units given directly.
    DialogUnits(int baseX, int baseY);

    int X(int units) const;
    int Y(int units) const;
    // A template rectangle (x, y, width, height in dialog units) in pixels.
    QRect Rect(int x, int y, int width, int height) const;

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};

} // namespace fz::app
