#pragma once

#include "framzel/app/DialogUnits.h"
#include "framzel/app/MainSettings.h"
#include "framzel/app/batch/BatchRows.h"
#include "framzel/app/batch/BatchRunner.h"
#include "fzctrl/control/ConvertParams.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QTimer;

namespace fz {
class CFramzel;
}

namespace fz::app {

// The main window's "Fast Convert" pane: the batch list (id 1044) with its buttons, the
// progress bar (1047), the output folder (1004, "..." 1005) and "Over Write:" (1048). It
// converts its rows one after another on the batch control, in fast mode without preview, with
// the main window's record and settings as they are when each file starts.
//
// The widget is the group box 1045; the main window places it at the group box's template
// rectangle (342, 0, 186, 335 dialog units) and the pane places its controls from their
// template positions relative to that origin, so that they land where the template puts them.
// Every control carries its id as object name ("id1044").
//
// The output folder starts as the process's current directory, the "Over Write:" check as
// settings.overwrite (also picked up when the pane is first shown, if the user has not changed
// it yet); clicking the check stores "over_write" through the batch control.
//
// "Start" runs the batch loop inside the click's handler. While a file converts, the engine
// pumps the host's messages; when the host has not installed a message pump, the pane installs
// one that processes Qt's events for the length of the batch, so that the batch timer (1113,
// 100 ms), "Stop" and the other buttons stay live.
//
// The caller owns `batch`, `params` and `settings` and keeps them alive while the pane lives.
// GUI thread only.
class CBatchPane : public QWidget {
    Q_OBJECT

public:
    CBatchPane(QWidget* parent, const DialogUnits& du, CFramzel& batch, const ConvertParams& params,
               const MainSettings& settings);
    ~CBatchPane() override;

    // Ends a running batch after the current file (the main window calls it when it closes;
    // destroying the pane while its batch runs does the same).
    void Stop();
    bool IsRunning() const;

    // What "Add", "AddDir" and "..." do once their dialogs have given a path.
    void AddFile(const QString& path);
    void AddFolder(const QString& folder);
    void SetOutputFolder(const QString& folder);

    // The list's data, as the rows show it.
    const BatchState& State() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void SyncTable();
    void SelectRow(int row);
    std::vector<int> SelectedRows() const;
    void OnAdd();
    void OnAddDir();
    void OnDelete();
    void OnClear();
    void OnUp();
    void OnDown();
    void OnStart();
    void OnBrowseOutput();
    void OnOverwrite(bool checked);
    void OnBatchTimer();
    void OnHoverTimer();

    DialogUnits m_du;
    CFramzel& m_batch;
    const MainSettings& m_settings;
    BatchState m_state;
    BatchRunner m_runner;
    bool m_overwriteTouched = false;
    int m_hoverRow = -1;

    QTableWidget* m_list = nullptr;      // 1044
    QProgressBar* m_progress = nullptr;  // 1047
    QLineEdit* m_outputFolder = nullptr; // 1004
    QCheckBox* m_overwrite = nullptr;    // 1048
    QTimer* m_batchTimer = nullptr;      // 1113
    QTimer* m_hoverTimer = nullptr;      // hover selection of the list
};

} // namespace fz::app
