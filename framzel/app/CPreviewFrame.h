#pragma once

#include "platform/ui/Window.h"

#include <QFrame>
#include <memory>

namespace fz::app {

// The black frame the engine draws its preview into. Besides the widget it owns a top-level
// window of the platform's window layer with the widget's size: the engine's video renderer
// (a conversion) and the player's preview drawer (a play-back) draw into that window's picture,
// from their own threads, and the widget shows the picture on repaint. Created, used and
// destroyed on the GUI thread; the window's messages (the player's end-of-movie notice) run on
// that thread when it pumps.
class CPreviewFrame : public QFrame {
    Q_OBJECT

public:
    explicit CPreviewFrame(QWidget* parent = nullptr);
    ~CPreviewFrame() override;

    // The platform window to hand to the engine's SetPreviewWindow.
    ui::WindowHandle Window() const { return m_window; }

    // Shows black until the engine draws again (the window repaints after a play-back or a
    // conversion ends).
    void Blank();

    // Draws that reached the picture since the frame was created (for tests).
    std::uint64_t DrawCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Repaint;
    std::shared_ptr<Repaint> m_repaint;
    ui::WindowHandle m_window = 0;
    bool m_blank = true;
};

} // namespace fz::app
