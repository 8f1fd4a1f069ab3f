#include "framzel/app/CPreviewFrame.h"

#include "platform/ui/WindowPicture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <atomic>

namespace fz::app {

// Draws arrive on the engine's threads; each asks the GUI thread for one repaint, and at most
// one request waits at a time. The widget pointer is read on the GUI thread only, and the
// request holds this record, not the widget, so a request that arrives after the widget is gone
// does nothing.
struct CPreviewFrame::Repaint {
    std::atomic<bool> pending{false};
    QPointer<CPreviewFrame> widget;
};

CPreviewFrame::CPreviewFrame(QWidget* parent)
    : QFrame(parent)
    , m_repaint(std::make_shared<Repaint>()) {
    m_repaint->widget = this;
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ui::WindowDesc desc;
    desc.width = 1;
    desc.height = 1;
    desc.style = ui::kWsVisible;
    desc.name = "framzel preview";
    desc.proc = [](ui::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
        return std::intptr_t{0};
    };
    m_window = ui::CreateWindow(desc);
    std::shared_ptr<Repaint> repaint = m_repaint;
    ui::SetDrawObserver(m_window, [repaint](ui::WindowHandle, const ui::Rect&) {
        if (repaint->pending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [repaint] {
                repaint->pending = false;
                if (CPreviewFrame* frame = repaint->widget.data()) {
                    frame->m_blank = false;
                    frame->update();
                }
            },
            Qt::QueuedConnection);
    });
}

CPreviewFrame::~CPreviewFrame() {
    ui::SetDrawObserver(m_window, {});
    ui::DestroyWindow(m_window);
}

void CPreviewFrame::Blank() {
    m_blank = true;
    update();
}

std::uint64_t CPreviewFrame::DrawCount() const {
    ui::WindowPicture picture;
    if (!ui::ReadWindowPicture(m_window, &picture))
        return 0;
    return picture.drawCount;
}

void CPreviewFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ui::MoveWindow(m_window, 0, 0, std::max(width(), 1), std::max(height(), 1));
}

void CPreviewFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_blank) {
        ui::ReadWindowPixels(m_window, [&](const std::uint32_t* pixels, int w, int h) {
            const QImage image(reinterpret_cast<const uchar*>(pixels), w, h,
                               static_cast<qsizetype>(w) * 4, QImage::Format_RGB32);
            painter.drawImage(0, 0, image);
        });
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace fz::app
