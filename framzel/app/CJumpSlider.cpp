/*
 * A horizontal slider whose left-button press first moves the thumb straight to the pressed point
 * and then hands the press on to QSlider, so a drag goes on from there. m_mouseScroll ties that
 * press to its release, and only that release emits scrollEnded(). Wheel events are swallowed, and
 * a key emits scrollEnded() only when it actually moved the value.
 */
#include "framzel/app/CJumpSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace fz::app {

CJumpSlider::CJumpSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::actionTriggered, this, [this](int) { emit scrolled(); });
}

int CJumpSlider::JumpPosition(int x, int clientWidth, int minimum, int maximum) {
    if (clientWidth <= 0)
        return minimum;
    // The offset is scaled by the range width only, then truncated and clamped. For example, x =
    // 50 in a 200-wide client with range 0..100 gives 50 ÷ 200 × 100 = 25.
    const double position =
        static_cast<double>(x) / clientWidth * (static_cast<double>(maximum) - minimum);
    return std::clamp(static_cast<int>(position), minimum, maximum);
}

void CJumpSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setValue(
            JumpPosition(static_cast<int>(event->position().x()), width(), minimum(), maximum()));
        m_mouseScroll = true;
        emit scrolled();
    }
    QSlider::mousePressEvent(event);
}

void CJumpSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_mouseScroll) {
        m_mouseScroll = false;
        emit scrollEnded();
    }
}

// Accepting the event without passing it to QSlider leaves the value unchanged and keeps the wheel
// from reaching the parent.
void CJumpSlider::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void CJumpSlider::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    QSlider::keyPressEvent(event);
    if (event->isAccepted() && value() != before)
        emit scrollEnded();
}

} // namespace fz::app
