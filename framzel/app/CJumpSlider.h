#pragma once

#include <QSlider>

namespace fz::app {

// The program's slider: a left-button press first moves the thumb to the pressed point
// (position = truncate(x ÷ client width × (maximum − minimum)), kept in range), then the press
// goes on as a normal slider press, so the thumb follows a drag and the release ends the
// scroll. The mouse wheel does nothing. GUI thread only.
//
// Signals besides QSlider's: scrolled() for every user scroll step (a press, a drag step, a key
// step) and scrollEnded() when the user's scroll ends (the mouse button released, or a key
// step done), the two notifications the window's handlers tell apart.
class CJumpSlider : public QSlider {
    Q_OBJECT

public:
    explicit CJumpSlider(QWidget* parent = nullptr);

    // The position a left-button press at client x jumps to.
    static int JumpPosition(int x, int clientWidth, int minimum, int maximum);

signals:
    void scrolled();
    void scrollEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_mouseScroll = false;
};

} // namespace fz::app
