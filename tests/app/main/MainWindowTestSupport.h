#pragma once

#include "tests/control/ControlServerRegistration.h"

#include "framzel/app/CMainDlg.h"
#include "platform/ui/MessageBox.h"

#include <QWidget>
#include <string>
#include <vector>

// Helpers of the main window's tests: find controls by template id, fill edits, read the
// state the user sees, build small movies for play-back.
namespace fz::test {

QWidget* Control(app::CMainDlg& dialog, int id);
template <class Widget>
Widget* ControlAs(app::CMainDlg& dialog, int id) {
    return qobject_cast<Widget*>(Control(dialog, id));
}
void SetEdit(app::CMainDlg& dialog, int id, const std::string& text);
std::string TextOf(app::CMainDlg& dialog, int id);

// Checks the enabled controls, the pause caption and the seek slider against the enabling
// table row of `state` (with the columns a state leaves unchanged taken from Idle).
void ExpectControlsOf(app::CMainDlg& dialog, app::MainState state, bool seekable);

// The texts of the message boxes shown after the first `skip` ones.
std::vector<std::string> MessageTexts(const ui::MessageBoxRecorder& recorder, std::size_t skip = 0);

// A KQFF movie of the ADPCM kind: `width` × `height` pictures (one per 100 ms of sound, at most
// 50) and `milliseconds` of 8000 Hz mono sound, written to the work folder as `name`.
std::string WriteKqffMovie(const std::string& name, int width, int height, int milliseconds);

} // namespace fz::test
