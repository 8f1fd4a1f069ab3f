/*
 * Builds the main window's "Fast Convert" group (buttons, a three-column list, progress bar,
 * overwrite check and output folder) at dialog-unit positions, and wires the buttons to the
 * BatchRows functions and to a BatchRunner. m_state holds the only copy of the rows: every action
 * changes it, and SyncTable then copies it into the table. Starting a batch installs a Qt message
 * pump, so while the engine converts, button clicks, timer ticks and hover selection still run and
 * may edit the rows beneath Run.
 */
#include "framzel/app/batch/CBatchPane.h"

#include "framzel/client/CFramzel.h"
#include "platform/ui/WindowMessages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace fz::app {

namespace {

// While a batch runs, the progress is polled at this interval.
constexpr int kBatchTimerMs = 100;
constexpr int kHoverSelectMs = 400; // how long the pointer rests on a row before it is selected

// The group box's template rectangle in the main window.
constexpr int kPaneX = 342;
constexpr int kPaneY = 0;
constexpr int kPaneWidth = 186;
constexpr int kPaneHeight = 335;

// The list's columns: title and width in pixels.
constexpr struct {
    const char* title;
    int width;
} kColumns[] = {{"Source Files", 120}, {"Target Files", 100}, {"State", 50}};

// Each pattern is listed in lower and upper case, so the filter also matches upper-case extensions
// on case-sensitive file systems.
const QString kMediaFilter = QStringLiteral(
    "Media Files(*.avi;*.mpg;*.mpeg;*.asf;*.wmv) (*.avi *.mpg *.mpeg *.asf *.wmv *.AVI *.MPG "
    "*.MPEG *.ASF *.WMV);;All File(*.*) (*)");

// For as long as it lives, a message pump that processes Qt's events, unless the host has
// installed its own.
class ScopedQtMessagePump {
public:
    ScopedQtMessagePump() {
        // SetMessagePump hands back the pump it replaced, so this is how the code learns whether
        // the host had one. If it did, that pump is put back and ours stays out.
        ui::MessagePump previous = ui::SetMessagePump([] { QCoreApplication::processEvents(); });
        if (previous)
            ui::SetMessagePump(std::move(previous));
        else
            m_installed = true;
    }
    ~ScopedQtMessagePump() {
        // Only the pump this object installed is removed, so a host's pump survives.
        if (m_installed)
            ui::SetMessagePump({});
    }
    ScopedQtMessagePump(const ScopedQtMessagePump&) = delete;
    ScopedQtMessagePump& operator=(const ScopedQtMessagePump&) = delete;

private:
    bool m_installed = false;
};

} // namespace

CBatchPane::CBatchPane(QWidget* parent, const DialogUnits& du, CFramzel& batch,
                       const ConvertParams& params, const MainSettings& settings)
    : QWidget(parent)
    , m_du(du)
    , m_batch(batch)
    , m_settings(settings)
    , m_runner(batch, m_state, params, settings,
               {[this] { SyncTable(); }, [this](int position) { m_progress->setValue(position); },
                [this](bool running) {
                    // The timer starts only when it is idle, so a repeated "running" does not
                    // restart its interval.
                    if (running && !m_batchTimer->isActive())
                        m_batchTimer->start(kBatchTimerMs);
                    else if (!running)
                        m_batchTimer->stop();
                }}) {
    setObjectName(QStringLiteral("id1045"));
    // The output folder starts as the process's current directory.
    m_state.outputFolder = QDir::currentPath().toStdString();
    m_state.overwrite = settings.overwrite != 0;
    BuildControls();
    SyncTable();
}

// A pane that goes away while its batch runs (its window closed while the engine pumped)
// stops the batch; the loop then ends without touching the pane again.
CBatchPane::~CBatchPane() {
    // Stop clears the runner's running flag and stops the control. The runner's destructor then
    // clears its alive flag, so the pumping Run returns without using the pane.
    if (m_runner.IsRunning())
        m_runner.Stop();
}

void CBatchPane::BuildControls() {
    // Controls are given in main-window template coordinates and shifted by the pane's pixel
    // origin. Example: with a base X of 8, X(347) = 694 and X(342) = 684, so "Add" sits 10 px from
    // the pane's left edge.
    const QRect pane = m_du.Rect(kPaneX, kPaneY, kPaneWidth, kPaneHeight);
    setFixedSize(pane.size());
    // Template rectangles of the main window, moved to the group box's origin.
    auto place = [&](QWidget* widget, const char* name, int x, int y, int width, int height) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(m_du.Rect(x, y, width, height).translated(-pane.topLeft()));
    };

    auto* group = new QGroupBox(QStringLiteral("Fast Convert"), this);
    group->setGeometry(rect());
    group->setObjectName(QStringLiteral("group1045"));

    const struct {
        const char* name;
        const char* text;
        int x, y;
        void (CBatchPane::*slot)();
    } buttons[] = {
        {"id1025", "Add", 347, 10, &CBatchPane::OnAdd},
        {"id1028", "AddDir", 390, 10, &CBatchPane::OnAddDir},
        {"id1031", "Up", 435, 10, &CBatchPane::OnUp},
        {"id1013", "Start", 480, 10, &CBatchPane::OnStart},
        {"id1029", "Del", 347, 29, &CBatchPane::OnDelete},
        {"id1030", "Clear", 390, 29, &CBatchPane::OnClear},
        {"id1032", "Down", 435, 29, &CBatchPane::OnDown},
        {"id1014", "Stop", 480, 29, &CBatchPane::Stop},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        place(button, b.name, b.x, b.y, 35, 14);
        button->setAutoDefault(false);
        // Each slot takes no arguments, so the clicked signal's bool is dropped.
        connect(button, &QPushButton::clicked, this, b.slot);
    }

    m_list = new QTableWidget(0, 3, this);
    place(m_list, "id1044", 345, 45, 180, 248);
    QStringList titles;
    for (int column = 0; column < 3; ++column) {
        titles << QString::fromLatin1(kColumns[column].title);
        m_list->setColumnWidth(column, kColumns[column].width);
    }
    m_list->setHorizontalHeaderLabels(titles);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible when the list does not have the focus.
    QPalette palette = m_list->palette();
    // The inactive highlight colours are copied from the active ones.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(palette);
    // Hover selection: a row the pointer rests on becomes the selected row.
    m_list->setMouseTracking(true);
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setSingleShot(true);
    // entered fires only with mouse tracking on. Each new row restarts the single-shot timer, so
    // only a row the pointer rests on for 400 ms gets selected.
    connect(m_list, &QTableWidget::entered, this, [this](const QModelIndex& index) {
        m_hoverRow = index.row();
        m_hoverTimer->start(kHoverSelectMs);
    });
    connect(m_hoverTimer, &QTimer::timeout, this, &CBatchPane::OnHoverTimer);

    m_progress = new QProgressBar(this);
    place(m_progress, "id1047", 347, 295, 176, 8);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    auto* label = new QLabel(QStringLiteral("Output Path:"), this);
    place(label, "labelOutputPath", 350, 305, 49, 8);

    m_overwrite = new QCheckBox(QStringLiteral("Over Write:"), this);
    place(m_overwrite, "id1048", 450, 305, 61, 10);
    // Right-to-left puts the box to the right of its text.
    m_overwrite->setLayoutDirection(Qt::RightToLeft);
    m_overwrite->setChecked(m_state.overwrite);
    connect(m_overwrite, &QCheckBox::clicked, this, &CBatchPane::OnOverwrite);

    m_outputFolder = new QLineEdit(this);
    place(m_outputFolder, "id1004", 348, 317, 163, 13);
    // The folder field cannot be edited; it changes only through the "..." button and
    // SetOutputFolder.
    m_outputFolder->setReadOnly(true);
    m_outputFolder->setEnabled(false);
    m_outputFolder->setText(QString::fromStdString(m_state.outputFolder));

    auto* browse = new QPushButton(QStringLiteral("..."), this);
    place(browse, "id1005", 512, 317, 15, 14);
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CBatchPane::OnBrowseOutput);

    m_batchTimer = new QTimer(this);
    m_batchTimer->setObjectName(QStringLiteral("timer1113"));
    connect(m_batchTimer, &QTimer::timeout, this, &CBatchPane::OnBatchTimer);
}

void CBatchPane::showEvent(QShowEvent* event) {
    // The main window may read "over_write" after it built the pane.
    if (!m_overwriteTouched) {
        m_state.overwrite = m_settings.overwrite != 0;
        m_overwrite->setChecked(m_state.overwrite);
    }
    QWidget::showEvent(event);
}

bool CBatchPane::IsRunning() const {
    return m_runner.IsRunning();
}

void CBatchPane::Stop() {
    m_runner.Stop();
}

void CBatchPane::SyncTable() {
    const int count = static_cast<int>(m_state.rows.size());
    // setRowCount drops table rows beyond the list. Existing items are kept and get new text only
    // when it differs; items are created only for new cells.
    m_list->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const BatchRow& row = m_state.rows[static_cast<std::size_t>(i)];
        const std::string* texts[] = {&row.source, &row.target, &row.state};
        for (int column = 0; column < 3; ++column) {
            const QString text = QString::fromStdString(*texts[column]);
            QTableWidgetItem* item = m_list->item(i, column);
            if (item == nullptr)
                m_list->setItem(i, column, new QTableWidgetItem(text));
            else if (item->text() != text)
                item->setText(text);
        }
    }
    m_outputFolder->setText(QString::fromStdString(m_state.outputFolder));
}

void CBatchPane::SelectRow(int row) {
    m_list->clearSelection();
    // ClearAndSelect with Rows selects the whole row and makes it current.
    m_list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> CBatchPane::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The rows are sorted; ValidSelection sorts them again for the row functions.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CBatchPane::AddFile(const QString& path) {
    if (AddSource(m_state, path.toStdString()))
        SyncTable();
}

void CBatchPane::AddFolder(const QString& folder) {
    if (app::AddFolder(m_state, folder.toStdString()) > 0)
        SyncTable();
}

void CBatchPane::SetOutputFolder(const QString& folder) {
    m_state.outputFolder = folder.toStdString();
    // Every state is recomputed, so "failed" and "......" rows also turn into "yes" or "no". A row
    // still converting gets its final state from ConvertRow when its file ends.
    RecomputeStates(m_state);
    SyncTable();
}

void CBatchPane::OnAdd() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), kMediaFilter,
                                                      nullptr, QFileDialog::HideNameFilterDetails);
    if (!path.isEmpty())
        AddFile(path);
}

void CBatchPane::OnAddDir() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder"));
    if (!folder.isEmpty())
        AddFolder(folder);
}

void CBatchPane::OnBrowseOutput() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Folder"), QString::fromStdString(m_state.outputFolder));
    if (!folder.isEmpty())
        SetOutputFolder(folder);
}

void CBatchPane::OnDelete() {
    const std::optional<int> select = DeleteRows(m_state.rows, SelectedRows());
    // Returns early only when nothing was deleted and the table already has as many rows as the
    // list; otherwise the table is synced even with nothing to select.
    if (!select && m_list->rowCount() == static_cast<int>(m_state.rows.size()))
        return;
    m_list->clearSelection();
    SyncTable();
    if (select)
        SelectRow(*select);
}

void CBatchPane::OnClear() {
    // Clearing during a batch leaves the runner unable to find its row; its index clamps to 0 and
    // the loop ends.
    m_state.rows.clear();
    SyncTable();
}

void CBatchPane::OnUp() {
    if (const std::optional<int> row = MoveRowUp(m_state.rows, SelectedRows())) {
        SyncTable();
        SelectRow(*row);
    }
}

void CBatchPane::OnDown() {
    if (const std::optional<int> row = MoveRowDown(m_state.rows, SelectedRows())) {
        SyncTable();
        SelectRow(*row);
    }
}

void CBatchPane::OnStart() {
    if (m_runner.IsRunning())
        return;
    // The pump is installed only for the duration of Run, which returns when the batch ends.
    ScopedQtMessagePump pump;
    m_runner.Run();
}

void CBatchPane::OnOverwrite(bool checked) {
    m_overwriteTouched = true;
    m_state.overwrite = checked;
    Bool ok = kFalse;
    // The registry value is written at once through the batch control. m_settings is read-only
    // here, so it is not updated.
    m_batch.SetRegKeyValue(kOverwriteValue, m_state.overwrite ? 1 : 0, &ok);
}

void CBatchPane::OnBatchTimer() {
    // When no percentage is available, the bar keeps its last value.
    if (const std::optional<int> percent = m_runner.Progress())
        m_progress->setValue(*percent);
}

void CBatchPane::OnHoverTimer() {
    // Nothing is selected while a button is held, so a drag selection is not overridden.
    if (QApplication::mouseButtons() != Qt::NoButton)
        return;
    const QModelIndex index = m_list->indexAt(m_list->viewport()->mapFromGlobal(QCursor::pos()));
    // The pointer must still be over the row it entered. An already-selected row is left alone, so
    // a multi-selection that contains it is kept.
    if (index.isValid() && index.row() == m_hoverRow &&
        !m_list->selectionModel()->isRowSelected(m_hoverRow, QModelIndex()))
        SelectRow(m_hoverRow);
}

} // namespace fz::app
