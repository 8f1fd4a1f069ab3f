#pragma once

#include "fzctrl/control/Bool.h"
#include "platform/com/HResult.h"
#include "platform/ui/Window.h"

#include <memory>

namespace fz::com {
struct IDispatch;
}

namespace fz {

// The client wrapper of the engine control: the one way the program and framzel-cli reach the
// engine. Create() makes the control by its class identifier as a child window of the host's
// window; every other method is one late-bound call of the control's dispatch interface, by
// dispatch id, with the argument types below. Results come back only through the pointer
// arguments, which the caller owns; the control keeps none of them after the call.
//
// Threads: every call runs on the thread that created the wrapper (the host's window thread).
// A fast ConvertStart pumps the host's messages while it runs, so methods of this and of other
// wrappers may be entered from inside it.
//
// Argument types are the control's: `long` for 32-bit integers and for addresses and window
// handles (64 bits here, so they fit), `short` for the 16-bit state, Bool for truth values,
// zero-terminated texts (a null text counts as empty). A method called before a successful
// Create() (or after it failed) does nothing and leaves its out-parameters untouched.
class CFramzel {
public:
    // The control's class identifier, which Create() asks the COM runtime for.
    static constexpr const char* kControlClassId = "{EB2CDB24-0412-4800-BC12-F818C31DBE4A}";

    CFramzel();
    ~CFramzel(); // releases the control, which destroys its engine and then its window
    CFramzel(const CFramzel&) = delete;
    CFramzel& operator=(const CFramzel&) = delete;

    // Creates the control as child window `id` of `parent` (0: a control without a host
    // window, as the command-line program uses it) at `rect` in the parent's client area.
    // False when the control cannot be created; LastError() then says why (for example
    // REGDB_E_CLASSNOTREG when the class is not registered).
    // The control's window is created hidden, as the program hosts its controls; a host that
    // shows it (ui::ShowWindow) asks it to paint its face with ui::UpdateWindow. Creating again
    // first lets the earlier control go.
    bool Create(ui::WindowHandle parent, int id, const ui::Rect& rect = {});
    // Wraps a control that the caller made itself (a host that creates it by other means, and
    // the tests), with a reference of its own and without a window. False for null.
    bool Attach(com::IDispatch* control);
    bool IsCreated() const;
    // Why Create() failed; after a successful Create(), the result of the last call that the
    // control refused (a dispatch error code), or S_OK.
    com::HRESULT LastError() const;
    // The control's own window (0 before Create()).
    ui::WindowHandle ControlWindow() const;

    void ConvertGetTotleTime(long* value);                                               // 1
    void ConvertGetCurrentTime(long* value);                                             // 2
    void ConvertPause(Bool* value);                                                      // 3
    void ConvertRun(Bool* value);                                                        // 4
    void CanConvertSeeking(Bool* value);                                                 // 5
    void ConvertSetPosition(long value);                                                 // 6
    void ConvertSetParam(long value);                                                    // 7
    void ConvertStart(const char* srcfile, const char* dstfile, Bool bfast, Bool* bret); // 8
    void SetPreviewWindow(long hwnd, long left, long top, long right, long bottom);      // 9
    void ConvertStop(Bool* value);                                                       // 10
    void ConvertRecord(Bool* value);                                                     // 11
    void SetTempPath(const char* value);                                                 // 12
    void PlayStart(const char* file, Bool* bret);                                        // 13
    void PlayStop(Bool* value);                                                          // 14
    void GetFormat(const char* file, long* width, long* height, long* samplerate, long* channels,
                   Bool* bret);                                       // 15
    void PlayTotleTime(long* value);                                  // 16
    void PlayCurrentTime(long* value);                                // 17
    void IsPlaying(Bool* value);                                      // 18
    void GetConvertState(short* value);                               // 19
    void GetConfig(long value, Bool* bret);                           // 20
    void SetConfig(long value, Bool* bret);                           // 21
    void DXVersion(long* mainversion, long* subversion, Bool* bret);  // 22
    void WMPVersion(long* mainversion, long* subversion, Bool* bret); // 23
    void SetPreviewRotate(Bool rotate, Bool* bret);                   // 24
    void GetVolumeRange(long* max, long* min, Bool* bret);            // 25
    void GetVolume(long* value, Bool* bret);                          // 26
    void SetVolume(long value, Bool* bret);                           // 27
    void SetEQ(short value);                                          // 28
    void SetVCut(Bool value);                                         // 29
    void GetRegKeyValue(const char* key, long* value, Bool* bret);    // 30
    void SetRegKeyValue(const char* key, long value, Bool* bret);     // 31
    void CutOffWideScreen(Bool value, long top, long bottom);         // 32
    void AboutBox(); // -552 (not used by the program)

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    com::HRESULT m_createError = com::S_OK;
};

} // namespace fz
