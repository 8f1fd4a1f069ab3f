/*
 * Helpers for the main window's tests: controls are found by object names built from their
 * template ids, text is read by widget kind, enabled states are compared with the enabling table,
 * message texts are collected, and small KQFF movies are built from fixtures. Nothing is cached;
 * each call looks its controls up again, so results follow the window's current state.
 */
#include "tests/app/main/MainWindowTestSupport.h"

#include "framzel/app/CJumpSlider.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/fixtures/JpegFixture.h"
#include "tests/support/fixtures/MovieFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace fz::test {

// Control 1007 is the child named "id1007"; a missing one records a failure but still returns null
// to the caller.
QWidget* Control(app::CMainDlg& dialog, int id) {
    QWidget* widget = dialog.findChild<QWidget*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(widget, nullptr) << "no control " << id;
    return widget;
}

void SetEdit(app::CMainDlg& dialog, int id, const std::string& text) {
    auto* edit = ControlAs<QLineEdit>(dialog, id);
    // ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(text));
}

// Tried as edit, label, then button; any other widget, or none, gives an empty string.
std::string TextOf(app::CMainDlg& dialog, int id) {
    QWidget* widget = Control(dialog, id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdString();
    return {};
}

void ExpectControlsOf(app::CMainDlg& dialog, app::MainState state, bool seekable) {
    using app::StateControl;
    const app::StateRow& row = app::RowOf(state);
    const app::StateRow& idle = app::RowOf(app::MainState::Idle);
    const struct {
        StateControl control;
        std::vector<int> ids;
    } columns[] = {
        {StateControl::PlayButton, {app::kIdPlay}},
        {StateControl::PlayStopButton, {app::kIdPlayStop}},
        {StateControl::OptionButton, {app::kIdOption}},
        {StateControl::StartButton, {app::kIdConvertStart}},
        {StateControl::PauseButton, {app::kIdPause}},
        {StateControl::RecordButton, {app::kIdRecord}},
        {StateControl::ConvertStopButton, {app::kIdConvertStop}},
        {StateControl::FileFields,
         {app::kIdSourceEdit, app::kIdTargetEdit, app::kIdBrowseSource, app::kIdBrowseTarget}},
    };
    for (const auto& column : columns) {
        // A column the state leaves unchanged takes Idle's value, which must be set because it is
        // dereferenced.
        const bool expected = row.Enabled(column.control).value_or(*idle.Enabled(column.control));
        for (const int id : column.ids) {
            EXPECT_EQ(Control(dialog, id)->isEnabled(), expected)
                << app::StateName(state) << ": control " << id;
        }
    }
    // The caption is checked only for states that set it.
    if (row.pauseCaption != nullptr) {
        EXPECT_EQ(TextOf(dialog, app::kIdPause), row.pauseCaption) << app::StateName(state);
    }
    QWidget* seek = Control(dialog, app::kIdSeekSlider);
    // Idle and Playing hide the slider; Previewing and Paused show and enable it only for a
    // seekable clip; Recording only disables it.
    switch (state) {
    case app::MainState::Idle:
    case app::MainState::Playing:
        EXPECT_FALSE(seek->isVisible()) << app::StateName(state);
        break;
    case app::MainState::Previewing:
    case app::MainState::Paused:
        EXPECT_EQ(seek->isVisible(), seekable) << app::StateName(state);
        EXPECT_EQ(seek->isEnabled(), seekable) << app::StateName(state);
        break;
    case app::MainState::Recording:
        EXPECT_FALSE(seek->isEnabled());
        break;
    }
    EXPECT_EQ(dialog.State(), state);
}

std::vector<std::string> MessageTexts(const ui::MessageBoxRecorder& recorder, std::size_t skip) {
    std::vector<std::string> texts;
    // A skip at or past the count gives an empty list.
    const auto shown = recorder.Messages();
    for (std::size_t i = skip; i < shown.size(); ++i)
        texts.push_back(shown[i].text);
    return texts;
}

std::string WriteKqffMovie(const std::string& name, int width, int height, int milliseconds) {
    KqffAdpcmMovie movie;
    movie.width = static_cast<std::uint32_t>(width);
    movie.height = static_cast<std::uint32_t>(height);
    // 8000 samples per second, two 4-bit codes a byte.
    movie.adpcm = NoiseBytes(static_cast<std::size_t>(milliseconds) * 4);
    // One picture per 100 ms, at least one and at most 50: 3000 ms gives 30, 50 ms gives 1.
    const int frames = std::clamp(milliseconds / 100, 1, 50);
    for (int i = 0; i < frames; ++i)
        movie.frames.push_back(MakeJpeg(width, height, FrameColour(i)));
    const auto path = WorkDir() / name;
    WriteBytes(path, BuildKqffAdpcm(movie));
    return path.string();
}

} // namespace fz::test
