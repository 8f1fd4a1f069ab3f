// The actions of the main window's Play Back and Movie Make panes, its timers and sliders.
#include "framzel/app/CJumpSlider.h"
#include "framzel/app/CMainDlg.h"
#include "framzel/app/CPreviewFrame.h"
#include "framzel/app/rules/FileChecks.h"
#include "framzel/app/rules/MainWindowRules.h"
#include "platform/ui/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

namespace fz::app {
namespace {

// Qt filter strings separate entries with ";;".
constexpr const char* kMediaFilter = "Media Files(*.avi *.mpg *.mpeg *.asf *.wmv);;All File(*)";
constexpr const char* kMovieFilter = "MP4 File(*.mp4);;All File(*)";

// The engine takes the parameter record as an address cast to long.
long Address(ConvertParams* params) {
    return reinterpret_cast<long>(params);
}

} // namespace

// The fields are read first so that a typed target is not lost. A cancelled dialog changes
// nothing; otherwise the trimmed paths go to TargetForBrowsedSource, which derives the target from
// the new source.
void CMainDlg::OnBrowseSource() {
    UpdateFieldsFromControls();
    const QString chosen = m_chooseFile(this, tr("Open"), kMediaFilter, true);
    if (chosen.isEmpty())
        return;
    m_sourcePath = chosen.toStdString();
    UpdateControls();
    m_targetPath = TrimRight(m_targetPath);
    m_sourcePath = TrimRight(m_sourcePath);
    m_targetPath = TargetForBrowsedSource(m_sourcePath, m_targetPath);
    UpdateControls();
}

void CMainDlg::OnBrowseTarget() {
    UpdateFieldsFromControls();
    // mustExist is false, so a target that does not exist yet can be chosen.
    const QString chosen = m_chooseFile(this, tr("Open"), kMovieFilter, false);
    if (chosen.isEmpty())
        return;
    m_targetPath = chosen.toStdString();
    UpdateControls();
}

// Play-back plays the target file, not the source. The checks, the format read and PlayStart must
// all succeed before the timer starts and the state becomes Playing.
void CMainDlg::OnPlay() {
    UpdateFieldsFromControls();
    const QRect frame = m_preview->rect();
    m_targetPath = TrimLeft(m_targetPath);
    if (m_targetPath.empty()) {
        Message(" Please input target file !");
        return;
    }
    if (!IsReadableFile(m_targetPath)) {
        Message(" Invalid target file !");
        return;
    }
    long width = 0, height = 0, rate = 0, channels = 0;
    Bool ok = kFalse;
    m_first->GetFormat(m_targetPath.c_str(), &width, &height, &rate, &channels, &ok);
    if (ok == kFalse) {
        Message("Can not Get the File Format !");
        return;
    }
    const QRect picture = PlaybackPictureRect(frame, width, height);
    // The engine takes right and bottom as left + width and top + height. For a picture at (10, 5)
    // sized 300 × 200, that gives 310 and 205, not QRect's inclusive right() and bottom().
    m_first->SetPreviewWindow(static_cast<long>(m_preview->Window()), picture.left(), picture.top(),
                              picture.left() + picture.width(), picture.top() + picture.height());
    m_first->PlayStart(m_targetPath.c_str(), &ok);
    if (ok == kFalse) {
        Message("Can not Play This File !");
        return;
    }
    m_formatText = FormatText(width, height, rate, channels);
    m_stateText = "Playing " + FileNamePart(m_targetPath) + " ...";
    StartPlayConvertTimer(kPlayTimerId);
    EnterState(MainState::Playing);
    UpdateControls();
}

void CMainDlg::OnPlayStop() {
    StopPlayback();
}

// Play and Stop are switched directly, not through EnterState. m_state is reset only from Playing,
// so a conversion state is left as it was.
void CMainDlg::StopPlayback() {
    StopPlayConvertTimer();
    // These names are ObjectName(kIdPlay) and ObjectName(kIdPlayStop) written out.
    if (QWidget* play = findChild<QWidget*>("id1020"))
        play->setEnabled(true);
    if (QWidget* stop = findChild<QWidget*>("id1021"))
        stop->setEnabled(false);
    m_stateText.clear();
    Bool stopped = kFalse;
    m_first->PlayStop(&stopped);
    m_formatText.clear();
    m_timeText.clear();
    if (m_state == MainState::Playing)
        m_state = MainState::Idle;
    UpdateControls();
    m_preview->Blank();
    update();
}

void CMainDlg::OnPlayTimer() {
    long total = 0, current = 0;
    m_first->PlayTotleTime(&total);
    m_first->PlayCurrentTime(&current);
    // A zero total shows a zero time and keeps the play going, and the end test below is not
    // tried.
    if (total == 0) {
        m_timeText = TimeText(0, 0);
        UpdateControls();
        return;
    }
    Bool playing = kFalse;
    m_first->IsPlaying(&playing);
    // Play-back stops once the engine reports it is no longer playing or is within 100 time units
    // of the end. For example, total 5000 and current 4900 stop it.
    if (playing == kFalse || current + 100 >= total) {
        StopPlayback();
        return;
    }
    m_timeText = TimeText(current, total);
    UpdateControls();
}

// Both paths are trimmed on both sides, and the target is completed from the source. An existing
// target needs OK before it is replaced, and any check that fails returns before the engine is
// touched.
void CMainDlg::OnConvertStart() {
    UpdateFieldsFromControls();
    m_stateText.clear();
    m_sourcePath = Trim(m_sourcePath);
    m_targetPath = Trim(m_targetPath);
    if (m_sourcePath.empty()) {
        Message(" Please input source file !");
        return;
    }
    if (m_targetPath.empty()) {
        Message(" Please input target file !");
        return;
    }
    if (!IsReadableFile(m_sourcePath)) {
        Message("Invalid source file!");
        return;
    }
    m_targetPath = CompleteTargetPath(m_sourcePath, m_targetPath);
    if (IsReadableFile(m_targetPath) &&
        Message("Replace :" + m_targetPath + "?", ui::kMbOkCancel) != ui::kIdOk)
        return;

    // The preview rectangle comes from the unchanged frame before play-back is stopped and the
    // frame blanked.
    const QRect preview =
        ConversionPreviewRect(m_preview->rect(), m_params, m_settings.rotatePreview != 0);
    StopPlayback();
    UpdateControls();

    m_params.fixed = 1;
    Bool ok = kFalse;
    m_first->ConvertSetParam(Address(&m_params));
    m_first->SetPreviewWindow(static_cast<long>(m_preview->Window()), preview.left(), preview.top(),
                              preview.left() + preview.width(), preview.top() + preview.height());
    m_first->SetPreviewRotate(ToBool(m_settings.rotatePreview != 0), &ok);
    m_first->SetVCut(ToBool(m_settings.verticalCut != 0));
    m_first->CutOffWideScreen(ToBool(m_settings.widescreenCut != 0), m_settings.widescreenTop,
                              m_settings.widescreenBottom);

    // The progress timer starts before ConvertStart. On failure, the timer, the format text and
    // the engine's conversion are all rolled back before the message.
    StartPlayConvertTimer(kConvertTimerId);
    m_formatText = ConversionFormatText(m_params);
    m_first->ConvertStart(m_sourcePath.c_str(), m_targetPath.c_str(), kFalse, &ok);
    if (ok == kFalse) {
        Bool stopped = kFalse;
        m_first->ConvertStop(&stopped);
        StopPlayConvertTimer();
        m_formatText.clear();
        UpdateControls();
        Message("Can not convert this movie!");
        return;
    }
    Bool seekable = kFalse;
    m_first->CanConvertSeeking(&seekable);
    m_seekable = seekable != kFalse;
    EnterState(MainState::Previewing);
    // Focus moves to Record, the next step once the preview runs.
    if (QWidget* record = findChild<QWidget*>("id1011"))
        record->setFocus();
    UpdateControls();
    m_preview->update();
}

void CMainDlg::OnConvertTimer() {
    long total = 0, current = 0;
    m_first->ConvertGetTotleTime(&total);
    m_first->ConvertGetCurrentTime(&current);
    if (total == 0) {
        m_timeText = TimeText(0, 0);
        UpdateControls();
        return;
    }
    const int percent = ConversionPercent(current, total);
    // A percentage of 100 or more means the source is done, and the conversion is finished through
    // StopConversion.
    if (percent >= 100) {
        StopConversion();
        return;
    }
    Bool seekable = kFalse;
    m_first->CanConvertSeeking(&seekable);
    // The slider is moved only when the engine can seek and the value differs, so an equal value
    // emits no change.
    if (seekable != kFalse && m_seekSlider->value() != percent)
        m_seekSlider->setValue(percent);
    m_timeText = TimeText(current, total);
    UpdateControls();
}

void CMainDlg::OnConvertStop() {
    StopConversion();
}

// A non-zero engine state shows "Converting File ...". repaint() paints it at once, because
// ConvertStop below may not return to the event loop until the movie is written.
void CMainDlg::StopConversion() {
    short state = 0;
    m_first->GetConvertState(&state);
    if (state != 0)
        m_stateText = "Converting File ...";
    if (QWidget* stop = findChild<QWidget*>("id1009"))
        stop->setEnabled(false);
    UpdateControls();
    m_stateLabel->repaint(); // shown while the engine writes the movie

    Bool stopped = kFalse;
    m_first->ConvertStop(&stopped);

    m_stateText.clear();
    m_formatText.clear();
    EnterState(MainState::Idle);
    StopPlayConvertTimer();
    // The seek slider is hidden and reset here whatever the row's seek rule is.
    m_seekSlider->hide();
    m_seekSlider->setValue(0);
    m_timeText.clear();
    UpdateControls();
    m_preview->Blank();
    update();
}

void CMainDlg::OnPause() {
    // The button's caption decides the action: kPauseCaption pauses, and any other caption resumes
    // into Previewing.
    if (m_pauseButton->text() == kPauseCaption) {
        EnterState(MainState::Paused);
        Bool paused = kFalse;
        m_first->ConvertPause(&paused);
    } else {
        EnterState(MainState::Previewing);
        Bool running = kFalse;
        m_first->ConvertRun(&running);
    }
}

void CMainDlg::OnRecord() {
    short state = 0;
    m_first->GetConvertState(&state);
    // Recording needs a conversion the engine reports as running (a non-zero state).
    if (state == 0)
        return;
    Bool recording = kFalse;
    m_first->ConvertRecord(&recording);
    EnterState(MainState::Recording);
    // The movie is written afresh from what is recorded now.
    std::remove(m_targetPath.c_str());
    m_stateText = " Recording ...";
    UpdateControls();
}

void CMainDlg::StartPlayConvertTimer(int id) {
    // The id is set with the timer stopped, so no tick is dispatched to the wrong handler.
    m_playConvertTimer.stop();
    m_playConvertTimerId = id;
    m_playConvertTimer.start();
}

void CMainDlg::StopPlayConvertTimer() {
    m_playConvertTimer.stop();
    m_playConvertTimerId = 0;
}

// An id of 0, as after StopPlayConvertTimer, makes a stray tick do nothing.
void CMainDlg::OnPlayConvertTimer() {
    if (m_playConvertTimerId == kConvertTimerId)
        OnConvertTimer();
    else if (m_playConvertTimerId == kPlayTimerId)
        OnPlayTimer();
}

// The progress timer is stopped during a drag so that OnConvertTimer does not move the thumb under
// the mouse.
void CMainDlg::OnSeekScrolled() {
    StopPlayConvertTimer();
    Bool seekable = kFalse;
    m_first->CanConvertSeeking(&seekable);
}

void CMainDlg::OnSeekEnded() {
    StopPlayConvertTimer();
    Bool seekable = kFalse;
    m_first->CanConvertSeeking(&seekable);
    if (seekable != kFalse) {
        // For example, with a total of 60000 and the thumb at 25, the position set is 60000 × 25 ×
        // 0.01 = 15000.
        const int position = std::clamp(m_seekSlider->sliderPosition(), 0, 100);
        long total = 0;
        m_first->ConvertGetTotleTime(&total);
        m_first->ConvertSetPosition(
            static_cast<long>(static_cast<double>(total) * position * 0.01));
        // The caption is read before ConvertRun; if it was kGoCaption, OnPause then runs and acts
        // on the caption as it stands.
        const QString caption = m_pauseButton->text();
        Bool running = kFalse;
        m_first->ConvertRun(&running);
        if (caption == kGoCaption)
            OnPause();
    }
    // The progress timer runs again after every seek, by mouse or by key, so that the end of
    // the conversion is still seen.
    m_first->CanConvertSeeking(&seekable);
    if (seekable != kFalse && m_playConvertTimerId == 0)
        StartPlayConvertTimer(kConvertTimerId);
}

// The volume poll stops during the drag, so it cannot reset the thumb, and each step is applied at
// once.
void CMainDlg::OnVolumeScrolled() {
    m_volumeTimer.stop();
    Bool ok = kFalse;
    m_first->SetVolume(m_volumeSlider->sliderPosition(), &ok);
}

void CMainDlg::OnVolumeEnded() {
    Bool ok = kFalse;
    m_first->SetVolume(m_volumeSlider->sliderPosition(), &ok);
    // The poll restarts only if the slider is enabled, that is, only if ReadVolume succeeded.
    if (m_volumeSlider->isEnabled() && !m_volumeTimer.isActive())
        m_volumeTimer.start();
}

void CMainDlg::OnVolumeTimer() {
    if (!m_volumeSlider->isEnabled())
        return;
    long volume = 0;
    Bool ok = kFalse;
    m_first->GetVolume(&volume, &ok);
    // The slider follows the engine's volume, and is set only when the read succeeds and the value
    // differs.
    if (ok != kFalse && m_volumeSlider->value() != volume)
        m_volumeSlider->setValue(static_cast<int>(volume));
}

} // namespace fz::app
