#pragma once

#include "framzel/app/DialogUnits.h"
#include "framzel/app/MainSettings.h"
#include "framzel/app/rules/MainWindowState.h"
#include "framzel/client/CFramzel.h"
#include "fzctrl/control/ConvertParams.h"

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fz::app {

class CBatchPane;
class CJumpSlider;
class CPreviewFrame;

// Template ids of the main window's controls; each widget's objectName is "id" + its number.
enum MainControlId : int {
    kIdSourceEdit = 1000,
    kIdTargetEdit = 1001,
    kIdBrowseSource = 1002,
    kIdBrowseTarget = 1003,
    kIdConvertStart = 1007,
    kIdPreviewFrame = 1008,
    kIdConvertStop = 1009,
    kIdOption = 1010,
    kIdRecord = 1011,
    kIdPause = 1012,
    kIdFormatText = 1018,
    kIdPlay = 1020,
    kIdPlayStop = 1021,
    kIdStateText = 1023,
    kIdClose = 1024,
    kIdSeekSlider = 1026,
    kIdTimeText = 1027,
    kIdVolumeSlider = 1037,
    kIdFastConvertGroup = 1045,
};

// Child ids of the two engine controls and the window's timers.
inline constexpr int kFirstControlId = 10220;
inline constexpr int kBatchControlId = 10221;
inline constexpr int kConvertTimerId = 1110;
inline constexpr int kPlayTimerId = 1111;
inline constexpr int kVolumeTimerId = 1112;

// The program's main window: the preview frame, the Play Back and Movie Make panes and the
// Fast Convert pane, around two engine controls (the first control for play-back, movie making
// and the settings; the batch control for the batch pane). It holds no media code: every media
// operation is a call of CFramzel. Created, used and destroyed on the GUI thread, which is also
// the thread of the engine controls and of the platform windows the engine draws into.
//
// Messages to the user go through the platform's message boxes (ui::MessageBox), which the
// program shows as Qt message boxes and tests record.
class CMainDlg : public QDialog {
    Q_OBJECT

public:
    // Builds the window and runs the start-up: creates the two controls, reads the settings,
    // checks the platform versions, reads the volume.
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Who picks files for the two "..." buttons: by default Qt's file dialogs. A chooser
    // returns the chosen path, or an empty text for Cancel.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& filter, bool mustExist)>;
    void SetFileChooser(FileChooser chooser);

    // The window's state and timers, for tests and the screenshot tool.
    MainState State() const { return m_state; }
    int PlayConvertTimer() const; // kConvertTimerId, kPlayTimerId or 0
    bool VolumeTimerRunning() const;
    CFramzel& FirstControl() { return *m_first; }
    CFramzel& BatchControl() { return *m_batch; }
    CPreviewFrame& PreviewFrame() { return *m_preview; }
    CBatchPane& BatchPane() { return *m_batchPane; }
    const ConvertParams& Params() const { return m_params; }
    const MainSettings& Settings() const { return m_settings; }
    bool FirstControlCreated() const;

public slots:
    void OnBrowseSource();
    void OnBrowseTarget();
    void OnPlay();
    void OnPlayStop();
    void OnOption();
    void OnConvertStart();
    void OnPause();
    void OnRecord();
    void OnConvertStop();
    void OnAbout();
    // "Close", the window's close button and the window manager's close: ends the window, then
    // stops the conversion and the play-back.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void StartUp();
    void ReadVolume();
    void ReadNamedSettings();

    void EnterState(MainState state);
    void StopPlayback();
    void StopConversion();
    void StartPlayConvertTimer(int id);
    void StopPlayConvertTimer();
    void OnPlayConvertTimer();
    void OnConvertTimer();
    void OnPlayTimer();
    void OnVolumeTimer();
    void OnSeekScrolled();
    void OnSeekEnded();
    void OnVolumeScrolled();
    void OnVolumeEnded();

    // The text fields and their controls.
    void UpdateFieldsFromControls();
    void UpdateControls();
    int Message(const std::string& text, std::uint32_t style = 0);

    DialogUnits m_du;
    ui::WindowHandle m_host = 0; // the platform window the engine controls are children of
    std::unique_ptr<CFramzel> m_first;
    std::unique_ptr<CFramzel> m_batch;
    bool m_firstCreated = false;
    bool m_batchCreated = false;
    bool m_comInitialized = false;

    ConvertParams m_params{};
    MainSettings m_settings;
    MainState m_state = MainState::Idle;
    bool m_seekable = false;

    std::string m_sourcePath;
    std::string m_targetPath;
    std::string m_formatText;
    std::string m_stateText;
    std::string m_timeText;

    QTimer m_playConvertTimer;
    int m_playConvertTimerId = 0;
    QTimer m_volumeTimer;
    FileChooser m_chooseFile;

    CPreviewFrame* m_preview = nullptr;
    CJumpSlider* m_seekSlider = nullptr;
    CJumpSlider* m_volumeSlider = nullptr;
    QLineEdit* m_sourceEdit = nullptr;
    QLineEdit* m_targetEdit = nullptr;
    QLabel* m_formatLabel = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QPushButton* m_pauseButton = nullptr;
    CBatchPane* m_batchPane = nullptr; // the Fast Convert pane, group box 1045
};

} // namespace fz::app
