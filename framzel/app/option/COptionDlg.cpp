/*
 * Builds and runs the Option dialog that edits the conversion record and the main window's
 * settings. The constructor forces the record's opening values, derives m_values from the record
 * and settings, places every control at its template position in dialog units, and then fills the
 * controls. While the dialog is open, the handlers keep m_values and the linked controls in step:
 * width with height, sample rate with bit rate, the cut enabling and the slider texts. OK
 * validates the numeric edits, reads every control into m_values, validates again, and only then
 * closes. exec() then writes the values back into the record and settings and pushes them to the
 * control through m_first.
 */
#include "framzel/app/option/COptionDlg.h"

#include "framzel/app/CJumpSlider.h"
#include "framzel/client/CFramzel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

#include <cstdint>

namespace fz::app {

namespace {

// Maps EQ levels -12..+12 onto slider positions 0..24. For example, level -3 shows as 9, and
// ReadChoices subtracts the offset again to get -3 back.
constexpr int kEqOffset = 12; // the EQ slider shows level + 12 on its 0..24 range

// One control of the template: created as a child of `dialog`, named, placed in dialog units.
template <typename Widget>
Widget* Place(QDialog* dialog, const DialogUnits& du, const char* name, int x, int y, int width,
              int height) {
    // The dialog is the parent, so Qt deletes the widget together with the dialog. du turns the
    // template's dialog units into pixels for the current font.
    auto* widget = new Widget(dialog);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(du.Rect(x, y, width, height));
    return widget;
}

QLabel* PlaceLabel(QDialog* dialog, const DialogUnits& du, const char* name, const char* text,
                   int x, int y, int width, int height) {
    auto* label = Place<QLabel>(dialog, du, name, x, y, width, height);
    label->setText(QString::fromUtf8(text));
    return label;
}

// A check box whose text stands left of its box.
QCheckBox* PlaceLeftTextCheck(QDialog* dialog, const DialogUnits& du, const char* name,
                              const char* text, int x, int y, int width, int height) {
    auto* check = Place<QCheckBox>(dialog, du, name, x, y, width, height);
    check->setText(QString::fromUtf8(text));
    // A right-to-left layout puts the text before the box, where the template's left-text check
    // boxes have it.
    check->setLayoutDirection(Qt::RightToLeft);
    return check;
}

// A drop-down: the template's height is that of the opened list; the closed box is one edit
// line high.
QComboBox* PlaceDropDown(QDialog* dialog, const DialogUnits& du, const char* name, int x, int y,
                         int width) {
    // A fixed height of 12 dialog units, the same as the line edits, whatever height the template
    // gives the opened list.
    return Place<QComboBox>(dialog, du, name, x, y, width, 12);
}

// The program's slider: a press moves the thumb to the pressed point first.
QSlider* PlaceSlider(QDialog* dialog, const DialogUnits& du, const char* name, int x, int y,
                     int width, int height) {
    // The slider is returned as a plain QSlider, so callers use only the base interface while the
    // jump-on-press behaviour stays in place.
    return Place<CJumpSlider>(dialog, du, name, x, y, width, height);
}

QStringList ToQStrings(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items)
        list << QString::fromStdString(item);
    return list;
}

// Parses the shown text with EditNumber, which stops at the first non-digit. "44100" gives 44100,
// and a box with no selection gives 0.
int SelectedNumber(const QComboBox* box) {
    return static_cast<int>(EditNumber(box->currentText().toStdString()));
}

} // namespace

COptionDlg::COptionDlg(QWidget* parent, CFramzel& first, ConvertParams& params,
                       MainSettings& settings)
    : QDialog(parent)
    , m_first(first)
    , m_params(params)
    , m_settings(settings)
    , m_du(font()) {
    // The order matters here. m_values is built from the already forced record. BuildControls must
    // run before InitControls, which writes into the widgets that BuildControls creates.
    ForceOpeningValues(m_params);
    m_values = ValuesFromMainWindow(m_params, m_settings);
    setWindowTitle(QStringLiteral("Option"));
    // The template's 241 × 186 dialog units, converted with this dialog's own font.
    setFixedSize(m_du.X(241), m_du.Y(186));
    BuildControls();
    InitControls();
}

COptionDlg::~COptionDlg() = default;

void COptionDlg::BuildControls() {
    const DialogUnits& du = m_du;

    auto* video = Place<QGroupBox>(this, du, "groupVideo", 11, 10, 100, 145);
    video->setTitle(QStringLiteral("Video:"));
    auto* audio = Place<QGroupBox>(this, du, "groupAudio", 115, 10, 110, 145);
    audio->setTitle(QStringLiteral("Audio:"));

    PlaceLabel(this, du, "labelWidth", "Width:", 20, 19, 22, 8);
    m_widthList = PlaceDropDown(this, du, "id1054", 62, 17, 40);
    // This hidden edit lies under the width drop-down. ValidateEdits still checks it, so the text
    // InitControls puts in it must stay within 80..320.
    m_widthEdit = Place<QLineEdit>(this, du, "id1011", 62, 18, 40, 12);
    PlaceLabel(this, du, "labelHeight", "Height:", 20, 32, 24, 8);
    m_heightList = PlaceDropDown(this, du, "id1055", 62, 30, 40);
    m_heightEdit = Place<QLineEdit>(this, du, "id1012", 62, 31, 40, 12);
    PlaceLabel(this, du, "labelFrameRate", "Frame Rate:", 20, 45, 41, 8);
    m_frameRate = Place<QLineEdit>(this, du, "id1013", 62, 44, 40, 12);
    PlaceLabel(this, du, "id1046", "Rotate:", 20, 58, 24, 8);
    m_rotation = PlaceDropDown(this, du, "id1020", 62, 57, 40);
    m_rotatePreview = PlaceLeftTextCheck(this, du, "id1022", "Rotate Preview:", 19, 71, 83, 9);
    m_verticalCut = PlaceLeftTextCheck(this, du, "id1023", "Vertical Cut Off:", 19, 81, 83, 9);
    m_widescreenCut = PlaceLeftTextCheck(this, du, "id1024", "Wide Screen Cut Off:", 19, 91, 83, 9);
    m_topLabel = PlaceLabel(this, du, "id1051", "Top", 20, 102, 13, 8);
    m_topText = PlaceLabel(this, du, "id1049", "10%", 47, 103, 15, 8);
    m_topText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_topSlider = PlaceSlider(this, du, "id1042", 65, 102, 39, 10);
    m_bottomLabel = PlaceLabel(this, du, "id1052", "Bottom", 20, 112, 24, 8);
    m_bottomText = PlaceLabel(this, du, "id1050", "10%", 47, 112, 15, 8);
    m_bottomText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_bottomSlider = PlaceSlider(this, du, "id1043", 65, 113, 39, 10);
    m_fixedScale = PlaceLeftTextCheck(this, du, "id1026", "Fixed Image Scale:", 19, 122, 83, 9);
    PlaceLabel(this, du, "labelFormat", "Format:", 20, 132, 26, 8);
    m_yuv422 = Place<QCheckBox>(this, du, "id1021", 62, 132, 42, 10);
    m_yuv422->setText(QStringLiteral("YUV422"));
    PlaceLabel(this, du, "labelQuality", "Quality:", 20, 142, 26, 8);
    m_qualityText = PlaceLabel(this, du, "id1041", "Q", 50, 143, 11, 8);
    m_qualityText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_qualitySlider = PlaceSlider(this, du, "id1039", 65, 142, 39, 10);

    // The audio group's controls exist and carry their values, but are never shown.
    QList<QWidget*> hidden;
    hidden << PlaceLabel(this, du, "labelSampleRate", "Sample Rate:", 119, 21, 45, 8);
    hidden << (m_sampleRate = PlaceDropDown(this, du, "id1018", 167, 20, 54));
    hidden << PlaceLabel(this, du, "labelBitRate", "Bit Rate(K):", 119, 42, 38, 8);
    hidden << (m_bitRate = PlaceDropDown(this, du, "id1017", 167, 41, 54));
    hidden << PlaceLabel(this, du, "labelChannels", "Channels:", 119, 63, 34, 8);
    hidden << (m_mono = Place<QCheckBox>(this, du, "id1016", 167, 62, 43, 10));
    m_mono->setText(QStringLiteral("Mono"));
    hidden << PlaceLabel(this, du, "labelEqLow", "-12db", 161, 76, 20, 8);
    hidden << PlaceLabel(this, du, "labelEqZero", "0", 190, 76, 8, 8);
    hidden << PlaceLabel(this, du, "labelEqHigh", "+12db", 203, 76, 20, 8);
    hidden << PlaceLabel(this, du, "labelEq", "EQ:", 120, 83, 13, 8);
    hidden << (m_eqSlider = PlaceSlider(this, du, "id1038", 162, 83, 59, 17));
    hidden << PlaceLabel(this, du, "labelCodec", "Codec:", 120, 105, 23, 8);
    hidden << (m_codec = PlaceDropDown(this, du, "id1027", 163, 107, 40));
    hidden << (m_secondCodec = PlaceDropDown(this, du, "id1056", 157, 124, 52));
    hidden << (m_thirdCodec = PlaceDropDown(this, du, "id1019", 155, 136, 54));
    // The width and height edits go into the hidden set as well, so only their drop-downs are
    // seen.
    hidden << m_widthEdit << m_heightEdit;
    for (QWidget* widget : hidden)
        widget->hide();

    PlaceLabel(this, du, "labelTempPath", "Temp Path:", 10, 159, 38, 8);
    m_tempFolder = Place<QLineEdit>(this, du, "id1035", 50, 157, 160, 12);
    // The field is disabled, so only "..." can change the folder. ReadChoices still normalizes
    // whatever text it holds.
    m_tempFolder->setEnabled(false);
    auto* browse = Place<QPushButton>(this, du, "id1036", 211, 158, 13, 11);
    browse->setText(QStringLiteral("..."));
    // Turning off auto-default keeps Enter going to OK, the one default button.
    browse->setAutoDefault(false);
    m_rangeText = PlaceLabel(this, du, "id1025", "Range", 5, 171, 20, 9);
    auto* ok = Place<QPushButton>(this, du, "idOk", 55, 171, 50, 14);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = Place<QPushButton>(this, du, "idCancel", 130, 171, 50, 14);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);

    // Tab order follows the template's order of creation, which is the order above.
    connect(ok, &QPushButton::clicked, this, &COptionDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &COptionDlg::reject);
    connect(browse, &QPushButton::clicked, this, &COptionDlg::OnBrowseTempFolder);
    // activated fires only on a user's choice, not on setCurrentIndex. Because of that, the
    // handlers that set the other list's index do not trigger each other.
    connect(m_sampleRate, &QComboBox::activated, this, &COptionDlg::OnSampleRateChosen);
    connect(m_widthList, &QComboBox::activated, this, &COptionDlg::OnWidthChosen);
    connect(m_heightList, &QComboBox::activated, this, &COptionDlg::OnHeightChosen);
    connect(m_verticalCut, &QCheckBox::clicked, this, &COptionDlg::ApplyCutEnabling);
    // The EQ slider has no text label of its own, but it shares the handler that refreshes the
    // labels.
    for (QSlider* slider : {m_qualitySlider, m_topSlider, m_bottomSlider, m_eqSlider})
        connect(slider, &QSlider::valueChanged, this, &COptionDlg::UpdateSliderTexts);
}

void COptionDlg::InitControls() {
    const OptionValues& v = m_values;
    m_widthEdit->setText(QString::number(v.width));
    m_heightEdit->setText(QString::number(v.height));
    m_frameRate->setText(QString::number(v.frameRate));
    m_tempFolder->setText(QString::fromStdString(v.tempFolder));
    m_mono->setChecked(v.mono);
    m_yuv422->setChecked(v.yuv422);
    m_rotatePreview->setChecked(v.rotatePreview);
    m_verticalCut->setChecked(v.verticalCut);
    m_widescreenCut->setChecked(v.widescreenCut);
    m_fixedScale->setChecked(v.fixedScale);

    // The sample rates are filled once. FillBitRates then selects the current rate and fills the
    // matching bit-rate set.
    m_sampleRate->addItems(ToQStrings(SampleRateItems()));
    FillBitRates(v.sampleRate, v.bitRate);

    for (QComboBox* codecs : {m_thirdCodec, m_secondCodec, m_codec})
        codecs->addItems({QStringLiteral("MP3"), QStringLiteral("ADPCM")});
    // Only 0 (MP3) and 1 (ADPCM) exist as items. Any other codec value leaves the box with no
    // selection (index -1).
    m_codec->setCurrentIndex(v.codecChoice >= 0 && v.codecChoice < 2 ? v.codecChoice : -1);
    m_secondCodec->setCurrentIndex(v.secondCodecChoice);
    m_thirdCodec->setCurrentIndex(v.thirdCodecChoice);

    m_rotation->addItems(
        {QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")});
    m_rotation->setCurrentIndex(RotationIndex(v.rotation));

    // Sorted lists: 176, 320 and 144, 240; the forced size 320 × 240 is item 1 of both.
    m_widthList->addItems({QStringLiteral("176"), QStringLiteral("320")});
    m_heightList->addItems({QStringLiteral("144"), QStringLiteral("240")});
    // Index 1 selects the forced 320 and 240, whatever width and height the record held before.
    m_widthList->setCurrentIndex(1);
    m_heightList->setCurrentIndex(1);

    m_rangeText->clear();

    m_eqSlider->setPageStep(1);
    m_eqSlider->setRange(0, 2 * kEqOffset);
    // The range is set before the value, because a QSlider starts at 0..99. For example, a quality
    // of 100 set first would be clamped to 99.
    m_eqSlider->setValue(v.eqLevel + kEqOffset);
    m_qualitySlider->setPageStep(1);
    m_qualitySlider->setRange(10, 100);
    m_qualitySlider->setValue(v.quality);
    m_topSlider->setPageStep(1);
    m_topSlider->setRange(1, 40);
    m_topSlider->setValue(v.topPercent);
    m_bottomSlider->setPageStep(1);
    m_bottomSlider->setRange(1, 40);
    m_bottomSlider->setValue(v.bottomPercent);
    // setValue emits nothing when the value does not change, so the texts are set once here
    // explicitly.
    UpdateSliderTexts();

    // Enables the cut controls to match the check state just loaded.
    ApplyCutEnabling();
}

void COptionDlg::FillBitRates(int sampleRate, int bitRate) {
    // The list is cleared before refilling, so only the set for the current sample rate remains.
    m_bitRate->clear();
    const std::vector<std::string> items = BitRateItems(sampleRate);
    m_bitRate->addItems(ToQStrings(items));
    // The sample rate is selected by matching its digits as a prefix: 8000 finds "8000" at index
    // 0. A rate missing from the list leaves no selection.
    m_sampleRate->setCurrentIndex(
        FirstItemStartingWith(SampleRateItems(), std::to_string(sampleRate)).value_or(-1));
    // The bit rate is matched in kilobits. 24000 selects "24" (index 0) in the low set. When no
    // item matches, index 1 is selected.
    m_bitRate->setCurrentIndex(BitRateSelection(items, bitRate));
}

void COptionDlg::ApplyCutEnabling() {
    // A checked vertical cut enables the widescreen check, both percentage sliders and their
    // labels, and disables fixed scale. An unchecked one does the reverse.
    const CutEnabling enabling = CutEnablingFor(m_verticalCut->isChecked());
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_widescreenCut, m_topSlider, m_bottomSlider, m_topLabel,
                                         m_topText, m_bottomLabel, m_bottomText})
        widget->setEnabled(enabling.widescreenControls);
    m_fixedScale->setEnabled(enabling.fixedScale);
}

void COptionDlg::UpdateSliderTexts() {
    m_qualityText->setText(QString::number(m_qualitySlider->value()));
    m_topText->setText(QStringLiteral("%1%").arg(m_topSlider->value()));
    m_bottomText->setText(QStringLiteral("%1%").arg(m_bottomSlider->value()));
}

void COptionDlg::OnSampleRateChosen() {
    const int sampleRate = SelectedNumber(m_sampleRate);
    // The bit-rate box shows kilobits, so "48" is stored as 48000. The list is then refilled for
    // the new rate; for example, moving to 32000 switches to the high set and reselects 48, which
    // that set also has.
    const int bitRate = SelectedNumber(m_bitRate) * 1000;
    m_values.sampleRate = sampleRate;
    m_values.bitRate = bitRate;
    FillBitRates(sampleRate, bitRate);
}

void COptionDlg::OnWidthChosen() {
    // 176 pairs with 144, and any other width pairs with 240. The height list's index follows,
    // with 144 at item 0.
    m_values.width = SelectedNumber(m_widthList);
    m_values.height = HeightForWidth(m_values.width);
    m_heightList->setCurrentIndex(m_values.height == 144 ? 0 : 1);
}

void COptionDlg::OnHeightChosen() {
    m_values.height = SelectedNumber(m_heightList);
    m_values.width = WidthForHeight(m_values.height);
    m_widthList->setCurrentIndex(m_values.width == 176 ? 0 : 1);
}

void COptionDlg::OnBrowseTempFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Folder"), m_tempFolder->text());
    // An empty result means the folder dialog was cancelled, so both the field and m_values keep
    // their folder.
    if (folder.isEmpty())
        return;
    m_values.tempFolder = folder.toStdString();
    m_tempFolder->setText(folder);
}

bool COptionDlg::ValidateEdits() {
    struct Edit {
        QLineEdit* edit;
        EditKind kind;
        long min;
        long max;
    };
    // Checked in order: height, width, frame rate. The first refusal shows its message and ends
    // the check. Only the width edit takes a leading sign.
    const Edit edits[] = {
        {m_heightEdit, EditKind::kUnsigned, 60, 320},
        {m_widthEdit, EditKind::kSigned, 80, 320},
        {m_frameRate, EditKind::kUnsigned, 1, 30},
    };
    for (const Edit& e : edits) {
        const auto message = ValidationMessage(e.edit->text().toStdString(), e.kind, e.min, e.max);
        if (!message)
            continue;
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                        QString::fromStdString(*message), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("validationMessage"));
        box.exec();
        // The focus and selection move to the refused edit, so the user can retype the value at
        // once.
        e.edit->setFocus();
        e.edit->selectAll();
        return false;
    }
    // Only the frame rate is taken from an edit here. Width and height come from the drop-downs in
    // ReadChoices.
    m_values.frameRate = static_cast<unsigned>(EditNumber(m_frameRate->text().toStdString()));
    return true;
}

void COptionDlg::ReadChoices() {
    OptionValues& v = m_values;
    v.sampleRate = SelectedNumber(m_sampleRate);
    v.bitRate = SelectedNumber(m_bitRate) * 1000;
    v.width = SelectedNumber(m_widthList);
    v.height = SelectedNumber(m_heightList);
    // The rotation items are 0, 90, 180 and 270 in that order, so index × 90 gives the degrees:
    // index 2 gives 180.
    v.rotation = m_rotation->currentIndex() * 90;
    v.secondCodecChoice = m_secondCodec->currentIndex();
    v.codecChoice = m_codec->currentIndex();
    v.thirdCodecChoice = m_thirdCodec->currentIndex();
    // Choosing ADPCM (index 1) in either codec box forces mono, and the check box is updated to
    // show the result.
    v.mono = MonoAfterCodecChoice(m_mono->isChecked(), v.secondCodecChoice, v.codecChoice);
    m_mono->setChecked(v.mono);
    // The normalized folder is written back, so the edit shows exactly what will be stored. For
    // example, a blank field becomes the root of drive C.
    v.tempFolder = NormalizedTempFolder(m_tempFolder->text().toStdString());
    m_tempFolder->setText(QString::fromStdString(v.tempFolder));
    v.yuv422 = m_yuv422->isChecked();
    v.rotatePreview = m_rotatePreview->isChecked();
    v.verticalCut = m_verticalCut->isChecked();
    v.widescreenCut = m_widescreenCut->isChecked();
    v.fixedScale = m_fixedScale->isChecked();
    // Turns the slider position back into a level of -12..+12.
    v.eqLevel = m_eqSlider->value() - kEqOffset;
    v.quality = m_qualitySlider->value();
    v.topPercent = m_topSlider->value();
    v.bottomPercent = m_bottomSlider->value();
}

void COptionDlg::accept() {
    if (!ValidateEdits())
        return;
    // Validation runs before and after the read. A refusal either time keeps the dialog open, and
    // m_values keeps whatever ReadChoices has already put in it.
    ReadChoices();
    if (!ValidateEdits())
        return;
    QDialog::accept();
}

int COptionDlg::exec() {
    // Values are stored only after the modal loop returns Accepted, so Cancel or closing the
    // window leaves the record and settings untouched.
    const int result = QDialog::exec();
    if (result == QDialog::Accepted)
        StoreConfirmedValues();
    return result;
}

void COptionDlg::StoreConfirmedValues() {
    // ApplyToMainWindow has to run first, because every call below reads m_params and m_settings,
    // not m_values.
    ApplyToMainWindow(m_values, m_params, m_settings);
    // SetConfig receives the record's address as a long.
    const auto address = static_cast<long>(reinterpret_cast<std::intptr_t>(&m_params));
    Bool ok = kFalse;
    m_first.SetConfig(address, &ok);
    m_first.SetTempPath(TempPathText(m_params).c_str());
    const struct {
        const char* name;
        int value;
    } named[] = {
        {kRotatePreviewValue, m_settings.rotatePreview},
        {kVerticalCutValue, m_settings.verticalCut},
        {kWidescreenCutValue, m_settings.widescreenCut},
        {kWidescreenTopValue, m_settings.widescreenTop},
        {kWidescreenBottomValue, m_settings.widescreenBottom},
        {kEqLevelValue, m_settings.eqLevel},
    };
    // Each setting is stored under its name constant, with the same ok flag passed to every call.
    for (const auto& value : named)
        m_first.SetRegKeyValue(value.name, value.value, &ok);
    // The stored settings are then applied straight away: EQ as a short, then the vertical cut,
    // then the widescreen cut with its top and bottom percentages.
    m_first.SetEQ(static_cast<short>(m_settings.eqLevel));
    m_first.SetVCut(ToBool(m_settings.verticalCut != 0));
    m_first.CutOffWideScreen(ToBool(m_settings.widescreenCut != 0), m_settings.widescreenTop,
                             m_settings.widescreenBottom);
}

} // namespace fz::app
