// INTERIM binding of the client wrapper: calls the control object in-process without the
// dispatch interface, so that the program can be written while the control's dispatch server is
// built. It is replaced by the late-bound implementation (CFramzel.cpp) and must not ship.
#include "framzel/client/CFramzel.h"

#include "fzctrl/control/CFramzelCtrl.h"

namespace fz {

// Holds the control object itself, so each wrapper owns one CFramzelCtrl that lives exactly as
// long as the impl.
struct CFramzel::Impl {
    CFramzelCtrl ctrl;
};

CFramzel::CFramzel() = default;
CFramzel::~CFramzel() = default;

// Ignores parent, id and rect: no COM object and no window are made, and creation always succeeds.
// Calling again replaces the impl, destroying the earlier control.
bool CFramzel::Create(ui::WindowHandle, int, const ui::Rect&) {
    m_impl = std::make_unique<Impl>();
    return true;
}
bool CFramzel::IsCreated() const {
    return m_impl != nullptr;
}
// Always 0 (S_OK), because calls go to the control directly and no dispatch error arises to
// report.
com::HRESULT CFramzel::LastError() const {
    return 0;
}
// Always 0, because Create makes no window.
ui::WindowHandle CFramzel::ControlWindow() const {
    return 0;
}

// Most methods here forward their arguments unchanged to the same-named member of the control. The
// Bool and pointer rules are therefore the control's own, with no VARIANT conversion or copy-back
// in between. Before Create they do nothing.
void CFramzel::ConvertGetTotleTime(long* value) {
    if (m_impl)
        m_impl->ctrl.ConvertGetTotleTime(value);
}

void CFramzel::ConvertGetCurrentTime(long* value) {
    if (m_impl)
        m_impl->ctrl.ConvertGetCurrentTime(value);
}

void CFramzel::ConvertPause(Bool* value) {
    if (m_impl)
        m_impl->ctrl.ConvertPause(value);
}

void CFramzel::ConvertRun(Bool* value) {
    if (m_impl)
        m_impl->ctrl.ConvertRun(value);
}

void CFramzel::CanConvertSeeking(Bool* value) {
    if (m_impl)
        m_impl->ctrl.CanConvertSeeking(value);
}

void CFramzel::ConvertSetPosition(long value) {
    if (m_impl)
        m_impl->ctrl.ConvertSetPosition(value);
}

void CFramzel::ConvertSetParam(long value) {
    if (m_impl)
        m_impl->ctrl.ConvertSetParam(value);
}

// The text pointers reach the control as given, including null, so null handling is the control's.
void CFramzel::ConvertStart(const char* srcfile, const char* dstfile, Bool bfast, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.ConvertStart(srcfile, dstfile, bfast, bret);
}

void CFramzel::SetPreviewWindow(long hwnd, long left, long top, long right, long bottom) {
    if (m_impl)
        m_impl->ctrl.SetPreviewWindow(hwnd, left, top, right, bottom);
}

void CFramzel::ConvertStop(Bool* value) {
    if (m_impl)
        m_impl->ctrl.ConvertStop(value);
}

void CFramzel::ConvertRecord(Bool* value) {
    if (m_impl)
        m_impl->ctrl.ConvertRecord(value);
}

void CFramzel::SetTempPath(const char* value) {
    if (m_impl)
        m_impl->ctrl.SetTempPath(value);
}

// bret is handed to the control untouched, so the caller gets whatever Bool value the control
// stores.
void CFramzel::PlayStart(const char* file, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.PlayStart(file, bret);
}

void CFramzel::PlayStop(Bool* value) {
    if (m_impl)
        m_impl->ctrl.PlayStop(value);
}

// The control's format query is reached directly, and the control writes its out-parameters
// itself, with no intermediate variable.
void CFramzel::GetFormat(const char* file, long* width, long* height, long* samplerate,
                         long* channels, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.GetFormat(file, width, height, samplerate, channels, bret);
}

void CFramzel::PlayTotleTime(long* value) {
    if (m_impl)
        m_impl->ctrl.PlayTotleTime(value);
}

void CFramzel::PlayCurrentTime(long* value) {
    if (m_impl)
        m_impl->ctrl.PlayCurrentTime(value);
}

void CFramzel::IsPlaying(Bool* value) {
    if (m_impl)
        m_impl->ctrl.IsPlaying(value);
}

void CFramzel::GetConvertState(short* value) {
    if (m_impl)
        m_impl->ctrl.GetConvertState(value);
}

void CFramzel::GetConfig(long value, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.GetConfig(value, bret);
}

void CFramzel::SetConfig(long value, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.SetConfig(value, bret);
}

// Does not ask the control: it reports versions 0 and 0 with kFalse, writing all three
// out-parameters, so each must be non-null.
void CFramzel::DXVersion(long* mainversion, long* subversion, Bool* bret) {
    if (!m_impl)
        return;
    *mainversion = 0;
    *subversion = 0;
    *bret = kFalse;
}

// Gives the same fixed answer as DXVersion, 0, 0 and kFalse, without reaching the control.
void CFramzel::WMPVersion(long* mainversion, long* subversion, Bool* bret) {
    if (!m_impl)
        return;
    *mainversion = 0;
    *subversion = 0;
    *bret = kFalse;
}

void CFramzel::SetPreviewRotate(Bool rotate, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.SetPreviewRotate(rotate, bret);
}

void CFramzel::GetVolumeRange(long* max, long* min, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.GetVolumeRange(max, min, bret);
}

void CFramzel::GetVolume(long* value, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.GetVolume(value, bret);
}

void CFramzel::SetVolume(long value, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.SetVolume(value, bret);
}

void CFramzel::SetEQ(short value) {
    if (m_impl)
        m_impl->ctrl.SetEQ(value);
}

void CFramzel::SetVCut(Bool value) {
    if (m_impl)
        m_impl->ctrl.SetVCut(value);
}

void CFramzel::GetRegKeyValue(const char* key, long* value, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.GetRegKeyValue(key, value, bret);
}

void CFramzel::SetRegKeyValue(const char* key, long value, Bool* bret) {
    if (m_impl)
        m_impl->ctrl.SetRegKeyValue(key, value, bret);
}

void CFramzel::CutOffWideScreen(Bool value, long top, long bottom) {
    if (m_impl)
        m_impl->ctrl.CutOffWideScreen(value, top, bottom);
}

} // namespace fz
