#pragma once

#include <QDialog>

namespace fz::app {

// "About FRAMZEL": the program's icon, its name and version, and "OK". GUI thread only.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

inline constexpr const char* kAboutText = "FRAMZEL 1.5.3.1207";

} // namespace fz::app
