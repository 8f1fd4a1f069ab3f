#pragma once

#include "framzel/app/DialogUnits.h"
#include "framzel/app/MainSettings.h"
#include "framzel/app/option/OptionValues.h"
#include "fzctrl/control/ConvertParams.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace fz {
class CFramzel;
}

namespace fz::app {

// The Option dialog: edits the main window's conversion record and its other settings.
//
// Constructing it is opening it: the record's width, height, sample rate and bit rate are forced
// to 320, 240, 8000 and 24000 at once (they stay so even when the dialog is cancelled) and the
// dialog takes its values from the record and the settings. exec() runs it modally; on OK it
// copies the values back into `params` and `settings`, stores the record with SetConfig on
// `first`, hands it the temp folder and stores and applies the named settings (SetRegKeyValue,
// SetEQ, SetVCut, CutOffWideScreen). Cancel copies and stores nothing.
//
// The caller owns `first`, `params` and `settings` and keeps them alive for the dialog's life.
// GUI thread only. Every control carries its template id as object name ("id1054"; "idOk" and
// "idCancel" for the buttons 1 and 2).
class COptionDlg : public QDialog {
    Q_OBJECT

public:
    COptionDlg(QWidget* parent, CFramzel& first, ConvertParams& params, MainSettings& settings);
    ~COptionDlg() override;

    int exec() override;

    // The dialog's values as the controls last gave them (after OK: the confirmed values).
    const OptionValues& Values() const { return m_values; }

public slots:
    void accept() override;

private:
    void BuildControls();
    void InitControls();
    void FillBitRates(int sampleRate, int bitRate);
    void ApplyCutEnabling();
    void UpdateSliderTexts();
    void OnSampleRateChosen();
    void OnWidthChosen();
    void OnHeightChosen();
    void OnBrowseTempFolder();
    // Checks the numeric edits in their exchange order; shows the first refusal's message and
    // puts the focus on its edit. True when all pass.
    bool ValidateEdits();
    void ReadChoices();
    void StoreConfirmedValues();

    CFramzel& m_first;
    ConvertParams& m_params;
    MainSettings& m_settings;
    OptionValues m_values;
    DialogUnits m_du;

    QComboBox* m_codec = nullptr;         // 1027, hidden
    QComboBox* m_secondCodec = nullptr;   // 1056, hidden
    QComboBox* m_heightList = nullptr;    // 1055
    QComboBox* m_widthList = nullptr;     // 1054
    QSlider* m_topSlider = nullptr;       // 1042
    QSlider* m_bottomSlider = nullptr;    // 1043
    QSlider* m_qualitySlider = nullptr;   // 1039
    QSlider* m_eqSlider = nullptr;        // 1038, hidden
    QComboBox* m_rotation = nullptr;      // 1020
    QComboBox* m_thirdCodec = nullptr;    // 1019, hidden
    QComboBox* m_sampleRate = nullptr;    // 1018, hidden
    QComboBox* m_bitRate = nullptr;       // 1017, hidden
    QCheckBox* m_mono = nullptr;          // 1016, hidden
    QLineEdit* m_heightEdit = nullptr;    // 1012, hidden
    QLineEdit* m_widthEdit = nullptr;     // 1011, hidden
    QLabel* m_rangeText = nullptr;        // 1025
    QLineEdit* m_frameRate = nullptr;     // 1013
    QLineEdit* m_tempFolder = nullptr;    // 1035
    QCheckBox* m_yuv422 = nullptr;        // 1021
    QCheckBox* m_rotatePreview = nullptr; // 1022
    QLabel* m_qualityText = nullptr;      // 1041
    QCheckBox* m_verticalCut = nullptr;   // 1023
    QCheckBox* m_widescreenCut = nullptr; // 1024
    QLabel* m_bottomText = nullptr;       // 1050
    QLabel* m_topText = nullptr;          // 1049
    QLabel* m_topLabel = nullptr;         // 1051
    QLabel* m_bottomLabel = nullptr;      // 1052
    QCheckBox* m_fixedScale = nullptr;    // 1026
};

} // namespace fz::app
