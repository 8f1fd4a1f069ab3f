// The main window: its controls laid out from the window template, the start-up, the keyboard
// and closing. The actions of the Play Back and Movie Make panes are in CMainDlgActions.cpp.
#include "framzel/app/CMainDlg.h"

#include "framzel/app/CAboutDlg.h"
#include "framzel/app/CJumpSlider.h"
#include "framzel/app/CPreviewFrame.h"
#include "framzel/app/batch/CBatchPane.h"
#include "framzel/app/option/COptionDlg.h"
#include "framzel/app/rules/MainWindowRules.h"
#include "platform/com/ComRuntime.h"
#include "platform/fs/DriveC.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <cstring>

namespace fz::app {
namespace {

constexpr const char* kCaption = "FRAMZEL";
constexpr const char* kAboutMenuText = "About FRAMZEL(&A)...";

// Controls are found again by this name, as "id" followed by the number, so EnterState and the
// Actions file can reach them by their template id.
QString ObjectName(int id) {
    return QStringLiteral("id%1").arg(id);
}

QString DefaultChooseFile(QWidget* parent, const QString& caption, const QString& filter,
                          bool mustExist) {
    if (mustExist)
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    // The target may be a file that does not exist yet; an existing one is asked about when
    // the conversion starts.
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace

// m_du turns the template's dialog units into pixels for this window's font. m_chooseFile starts
// as the Qt file dialogs until SetFileChooser replaces it.
CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , m_du(font())
    , m_first(std::make_unique<CFramzel>())
    , m_batch(std::make_unique<CFramzel>())
    , m_chooseFile(DefaultChooseFile) {
    // The platform host window is the parent of both engine controls, so it must exist before
    // StartUp creates them.
    ui::WindowDesc host;
    host.style = 0;
    host.name = "framzel main window";
    m_host = ui::CreateWindow(host);

    // One 100 ms timer serves both play-back and conversion progress, and m_playConvertTimerId
    // says which. The volume is polled every 500 ms.
    m_playConvertTimer.setInterval(100);
    connect(&m_playConvertTimer, &QTimer::timeout, this, &CMainDlg::OnPlayConvertTimer);
    m_volumeTimer.setInterval(500);
    connect(&m_volumeTimer, &QTimer::timeout, this, &CMainDlg::OnVolumeTimer);

    // BuildControls must run first, because StartUp writes to the edits, labels and sliders it
    // creates.
    BuildControls();
    StartUp();
}

// Both engine activities are stopped before the controls are released. The controls are released
// while COM and their host window still exist; COM is uninitialized only if StartUp's CoInitialize
// succeeded.
CMainDlg::~CMainDlg() {
    Bool stopped = kFalse;
    m_batch->ConvertStop(&stopped);
    if (m_batchPane->IsRunning())
        m_batchPane->Stop();
    StopConversion();
    StopPlayback();
    m_playConvertTimer.stop();
    m_volumeTimer.stop();
    m_first.reset();
    m_batch.reset();
    if (m_comInitialized)
        com::CoUninitialize();
    ui::DestroyWindow(m_host);
}

void CMainDlg::SetFileChooser(FileChooser chooser) {
    m_chooseFile = std::move(chooser);
}

// Reports 0 whenever the shared timer is not running, even if an id was left set.
int CMainDlg::PlayConvertTimer() const {
    return m_playConvertTimer.isActive() ? m_playConvertTimerId : 0;
}

bool CMainDlg::VolumeTimerRunning() const {
    return m_volumeTimer.isActive();
}

bool CMainDlg::FirstControlCreated() const {
    return m_firstCreated;
}

void CMainDlg::BuildControls() {
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/framzel/framzel.svg")));
    // The window is fixed at 528 × 345 dialog units and cannot be resized.
    setFixedSize(m_du.X(528), m_du.Y(345));

    const auto place = [this](QWidget* widget, int id, int x, int y, int w, int h) {
        // An id of 0 marks a control that is never looked up, so it keeps Qt's empty object name.
        if (id > 0)
            widget->setObjectName(ObjectName(id));
        widget->setGeometry(m_du.Rect(x, y, w, h));
        return widget;
    };
    const auto button = [&](int id, const char* text, int x, int y, int w, int h,
                            void (CMainDlg::*action)()) {
        auto* b = new QPushButton(text, this);
        // Buttons never act as default, so Enter reaches keyPressEvent, which decides what it
        // does.
        b->setAutoDefault(false);
        b->setDefault(false);
        place(b, id, x, y, w, h);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    const auto label = [&](int id, const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        place(l, id, x, y, w, h);
        return l;
    };
    const auto group = [&](int id, const char* text, int x, int y, int w, int h) {
        auto* g = new QGroupBox(text, this);
        place(g, id, x, y, w, h);
        return g;
    };

    // Group boxes first, so that the controls they frame lie above them.
    group(0, "", 6, 234, 327, 72);
    group(0, "Play Back", 6, 277, 83, 30);
    group(0, "Movie Make", 88, 277, 245, 30);

    // The engine draws into the preview frame's platform window, see m_preview->Window() in the
    // Actions file.
    m_preview = new CPreviewFrame(this);
    place(m_preview, kIdPreviewFrame, 8, 0, 326, 220);

    m_formatLabel = label(kIdFormatText, "Format", 125, 225, 113, 8);
    // The speaker icon is scaled to the smaller side of its label so that it stays square.
    auto* speaker = label(0, "", 273, 224, 11, 11);
    speaker->setObjectName("speaker");
    const int speakerSide = std::min(speaker->width(), speaker->height());
    speaker->setPixmap(
        style()->standardIcon(QStyle::SP_MediaVolume).pixmap(speakerSide, speakerSide));
    m_volumeSlider = new CJumpSlider(this);
    place(m_volumeSlider, kIdVolumeSlider, 284, 224, 53, 11);
    // The slider stays disabled until ReadVolume gets both the range and the current volume from
    // the engine.
    m_volumeSlider->setEnabled(false);

    label(0, "Source File", 16, 249, 45, 8);
    m_sourceEdit = new QLineEdit(this);
    place(m_sourceEdit, kIdSourceEdit, 72, 245, 230, 13);
    button(kIdBrowseSource, "...", 308, 244, 17, 14, &CMainDlg::OnBrowseSource);
    label(0, "Target File", 16, 266, 45, 8);
    m_targetEdit = new QLineEdit(this);
    place(m_targetEdit, kIdTargetEdit, 72, 262, 230, 13);
    button(kIdBrowseTarget, "...", 308, 261, 17, 14, &CMainDlg::OnBrowseTarget);

    button(kIdPlay, "Play", 11, 288, 33, 14, &CMainDlg::OnPlay);
    button(kIdPlayStop, "Stop", 49, 288, 33, 14, &CMainDlg::OnPlayStop);
    button(kIdOption, "Option", 97, 288, 31, 14, &CMainDlg::OnOption);
    button(kIdConvertStart, "Start", 136, 288, 31, 14, &CMainDlg::OnConvertStart);
    // The pause button's text is also its state: OnPause reads it to choose between pausing and
    // resuming.
    m_pauseButton = button(kIdPause, kPauseCaption, 175, 288, 31, 14, &CMainDlg::OnPause);
    button(kIdRecord, "Record", 214, 288, 31, 14, &CMainDlg::OnRecord);
    button(kIdConvertStop, "Stop", 253, 288, 31, 14, &CMainDlg::OnConvertStop);
    // "Close" goes through reject(), the same path as the window's close button.
    button(kIdClose, "Close", 292, 288, 31, 14, &CMainDlg::reject);

    m_seekSlider = new CJumpSlider(this);
    place(m_seekSlider, kIdSeekSlider, 3, 307, 335, 17);
    m_stateLabel = label(kIdStateText, "State", 9, 323, 273, 20);
    m_stateLabel->setWordWrap(true);
    m_stateLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_timeLabel = label(kIdTimeText, "Time", 285, 325, 46, 8);
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The Fast Convert pane: the batch list on the batch control, with this window's record
    // and settings.
    m_batchPane = new CBatchPane(this, m_du, *m_batch, m_params, m_settings);
    place(m_batchPane, kIdFastConvertGroup, 342, 0, 186, 335);

    connect(m_seekSlider, &CJumpSlider::scrolled, this, &CMainDlg::OnSeekScrolled);
    connect(m_seekSlider, &CJumpSlider::scrollEnded, this, &CMainDlg::OnSeekEnded);
    connect(m_volumeSlider, &CJumpSlider::scrolled, this, &CMainDlg::OnVolumeScrolled);
    connect(m_volumeSlider, &CJumpSlider::scrollEnded, this, &CMainDlg::OnVolumeEnded);

    // The window manager's menu is not the program's to extend here; the About item is in the
    // window's context menu instead, and on F1.
    auto* about = new QAction(QString(kAboutMenuText).remove('&'), this);
    about->setShortcut(QKeySequence::HelpContents);
    connect(about, &QAction::triggered, this, &CMainDlg::OnAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CMainDlg::StartUp() {
    // The first call replaces the placeholder texts from BuildControls with the empty fields.
    UpdateControls(); // the labels' template texts go
    // A non-negative result means success; only then does the destructor call CoUninitialize.
    m_comInitialized = com::CoInitialize() >= 0;

    // The window is left in the Idle state with an empty 0..100 seek slider even if a control
    // fails to be created below.
    EnterState(MainState::Idle);
    m_seekSlider->setRange(0, 100);
    m_seekSlider->setValue(0);
    m_seekSlider->setPageStep(2);
    m_timeText.clear();
    m_stateText.clear();
    UpdateControls();

    m_firstCreated = m_first->Create(m_host, kFirstControlId);
    // Without the first control, the temp path, config, version check, volume and batch control
    // are all skipped.
    if (!m_firstCreated)
        return;

    // Drive C's host path is set first as the fallback temp path; a stored one may replace it
    // below.
    m_first->SetTempPath(fs::HostPath("C:\\").c_str());
    Bool ok = kFalse;
    // The record is zeroed so that a failed GetConfig leaves an empty temp_path and zero
    // parameters.
    std::memset(&m_params, 0, sizeof m_params);
    m_first->GetConfig(reinterpret_cast<long>(&m_params), &ok);
    // strnlen stops at kTempPathSize, so a temp_path without a terminator is still read safely.
    const std::string stored(m_params.temp_path, strnlen(m_params.temp_path, kTempPathSize));
    const std::string tempPath = TrimRight(stored);
    // A stored path is used only if, after trimming, it is non-empty and contains no space;
    // otherwise drive C stays.
    if (!tempPath.empty() && tempPath.find(' ') == std::string::npos)
        m_first->SetTempPath(tempPath.c_str());

    long dxMain = 0, dxSub = 0, wmpMain = 0, wmpSub = 0;
    Bool dxOk = kFalse, wmpOk = kFalse;
    m_first->DXVersion(&dxMain, &dxSub, &dxOk);
    m_first->WMPVersion(&wmpMain, &wmpSub, &wmpOk);
    const std::string message =
        PrerequisiteMessage(dxOk != kFalse, dxMain, dxSub, wmpOk != kFalse, wmpMain);
    // PrerequisiteMessage returns an empty text when nothing needs to be told, so no box is shown.
    if (!message.empty())
        Message(message);

    ReadVolume();

    // The named settings are read only when the batch control also exists.
    m_batchCreated = m_batch->Create(m_host, kBatchControlId);
    if (!m_batchCreated)
        return;

    ReadNamedSettings();
    UpdateControls();
}

// Timer and slider are switched off first, so any failed read leaves the volume control inert. The
// slider range runs from 0 to the engine's maximum.
void CMainDlg::ReadVolume() {
    m_volumeTimer.stop();
    m_volumeSlider->setEnabled(false);
    long maximum = 0, minimum = 0;
    Bool ok = kFalse;
    m_first->GetVolumeRange(&maximum, &minimum, &ok);
    if (ok == kFalse)
        return;
    m_volumeSlider->setRange(0, static_cast<int>(maximum));
    long volume = 0;
    m_first->GetVolume(&volume, &ok);
    if (ok == kFalse)
        return;
    m_volumeSlider->setValue(static_cast<int>(volume));
    m_volumeSlider->setPageStep(1);
    m_volumeSlider->setEnabled(true);
    m_volumeTimer.start();
}

void CMainDlg::ReadNamedSettings() {
    // A value overwrites its field only when the read succeeds, so m_settings keeps its defaults
    // for missing values.
    const auto read = [this](const char* name, int* field) {
        long value = 0;
        Bool ok = kFalse;
        m_first->GetRegKeyValue(name, &value, &ok);
        if (ok != kFalse)
            *field = static_cast<int>(value);
    };
    read(kRotatePreviewValue, &m_settings.rotatePreview);
    read(kVerticalCutValue, &m_settings.verticalCut);
    read(kOverwriteValue, &m_settings.overwrite);
    read(kWidescreenCutValue, &m_settings.widescreenCut);
    read(kWidescreenTopValue, &m_settings.widescreenTop);
    read(kWidescreenBottomValue, &m_settings.widescreenBottom);
    read(kEqLevelValue, &m_settings.eqLevel);
}

// Each row entry gives a control's enabled state or nothing; with nothing, the control keeps its
// current state. The seek slider follows the row's visibility rule, and m_state changes only after
// all controls are set.
void CMainDlg::EnterState(MainState state) {
    const StateRow& row = RowOf(state);
    const auto apply = [this, &row](StateControl control, std::initializer_list<int> ids) {
        const std::optional<bool> enabled = row.Enabled(control);
        if (!enabled)
            return;
        for (const int id : ids) {
            // Controls not found by name are skipped silently.
            if (QWidget* widget = findChild<QWidget*>(ObjectName(id)))
                widget->setEnabled(*enabled);
        }
    };
    apply(StateControl::PlayButton, {kIdPlay});
    apply(StateControl::PlayStopButton, {kIdPlayStop});
    apply(StateControl::OptionButton, {kIdOption});
    apply(StateControl::StartButton, {kIdConvertStart});
    apply(StateControl::PauseButton, {kIdPause});
    apply(StateControl::RecordButton, {kIdRecord});
    apply(StateControl::ConvertStopButton, {kIdConvertStop});
    apply(StateControl::FileFields,
          {kIdSourceEdit, kIdTargetEdit, kIdBrowseSource, kIdBrowseTarget});
    if (row.pauseCaption != nullptr)
        m_pauseButton->setText(row.pauseCaption);
    switch (row.seek) {
    case SeekVisibility::Hidden:
        m_seekSlider->hide();
        break;
    case SeekVisibility::Disabled:
        m_seekSlider->setEnabled(false);
        break;
    case SeekVisibility::ShownWhenSeekable:
        // ShownWhenSeekable uses m_seekable, which OnConvertStart sets before entering Previewing.
        m_seekSlider->setEnabled(m_seekable);
        m_seekSlider->setVisible(m_seekable);
        break;
    case SeekVisibility::Unchanged:
        break;
    }
    m_state = state;
}

// The edits are the source of truth while the user types; every action reads them first, so typed
// paths are not lost.
void CMainDlg::UpdateFieldsFromControls() {
    m_sourcePath = m_sourceEdit->text().toStdString();
    m_targetPath = m_targetEdit->text().toStdString();
}

void CMainDlg::UpdateControls() {
    const auto set = [](QLineEdit* edit, const std::string& text) {
        const QString value = QString::fromStdString(text);
        // Only a changed text is written back, so an edit the user is working in keeps its cursor
        // and selection.
        if (edit->text() != value)
            edit->setText(value);
    };
    set(m_sourceEdit, m_sourcePath);
    set(m_targetEdit, m_targetPath);
    m_formatLabel->setText(QString::fromStdString(m_formatText));
    m_stateLabel->setText(QString::fromStdString(m_stateText));
    m_timeLabel->setText(QString::fromStdString(m_timeText));
}

// The host window owns the box; the style defaults to 0, and callers check the returned button id.
int CMainDlg::Message(const std::string& text, std::uint32_t style) {
    return ui::MessageBox(m_host, text, "framzel", style);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape never closes the window.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // A focused button is clicked only if enabled; a focused disabled button still swallows
        // Enter.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (focused->isEnabled())
                focused->click();
            return;
        }
        // Enter starts a conversion as "Start" does, but only while "Start" could be pressed:
        // during a conversion it would stop the running one.
        if (QWidget* start = findChild<QWidget*>(ObjectName(kIdConvertStart));
            start != nullptr && start->isEnabled())
            OnConvertStart();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// The batch pane is stopped before the window ends; the first control's conversion and play-back
// are stopped after it.
void CMainDlg::reject() {
    if (m_batchPane->IsRunning())
        m_batchPane->Stop();
    QDialog::done(QDialog::Rejected);
    StopConversion();
    StopPlayback();
}

void CMainDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

// The dialog works on the first control and this window's parameter record and settings, which the
// batch pane also uses.
void CMainDlg::OnOption() {
    COptionDlg option(this, *m_first, m_params, m_settings);
    option.exec();
}

} // namespace fz::app
