/*
 * Starts and stops playback of one movie for a control. A start checks the path's kind and media
 * format, points the shared drawer at the target rectangle, opens the player and gives it a frame
 * callback that draws into that drawer. A stop closes the player and then the drawer.
 */
#include "fzctrl/play/MoviePlayback.h"

#include "fzctrl/play/CFrameImage.h"
#include "fzctrl/play/MovieFileKind.h"
#include "fzctrl/play/MovieFrameHandler.h"

namespace fz {

MoviePlayback::MoviePlayback()
    : m_drawer(std::make_shared<CPreviewDrawer>()) {}

MoviePlayback::~MoviePlayback() {
    m_player.Close();
}

bool MoviePlayback::PlayStart(const std::string& hostPath) {
    if (hostPath.size() <= 3)
        return false;
    if (!IsKqffFile(hostPath) && !IsYhavFile(hostPath))
        return false;
    MediaFormat format;
    if (!QueryMediaFormat(hostPath, format))
        return false;
    // If the player is already open or playing, it is left as it is and the start still reports
    // success.
    if (m_player.GetState() != kPlayerClosed)
        return true;
    m_drawer->Close();
    m_drawer->SetFormat(format.picture);
    // Width and height are taken from the rectangle's edges.
    m_drawer->SetTarget(m_target.window, m_target.left, m_target.top,
                        m_target.right - m_target.left, m_target.bottom - m_target.top);
    m_drawer->Open();
    if (m_player.Open(hostPath) != kOpenOk)
        return false;
    m_player.SetNotifyWindow(m_target.window);
    // One working picture per playback: a thread still finishing an earlier movie's frame
    // keeps its own.
    m_player.SetFrameCallback([drawer = m_drawer, image = std::make_shared<CFrameImage>()](
                                  const std::uint8_t* jpeg, std::uint32_t size) {
        HandleMovieFrame(jpeg, size, *drawer, *image);
    });
    m_player.Start();
    return true;
}

void MoviePlayback::PlayStop() {
    m_player.Close();
    m_drawer->Close();
}

} // namespace fz
