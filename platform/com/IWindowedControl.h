#pragma once

#include "platform/com/IUnknown.h"

#include <cstdint>

namespace fz::com {

// What a control offers its host besides its dispatch interface: its own window, created as a
// child of the host's window, and destroyed before the host lets the control go. This stands
// in for the platform's in-place activation of controls, of which the hosts here need only
// this much. Window handles are platform/ui's (0 is none). Every call comes from the thread
// that owns the host's window, which becomes the control's window thread.
struct IWindowedControl : IUnknown {
    static constexpr IID kIid = MakeGuid("{3542E904-09AC-4D5A-B204-CA7B204CCEA1}");
    using BaseInterface = IUnknown;

    // Creates the control's window as child `id` of `parent` at the rectangle (in the parent's
    // client area), visible or not, and paints it once. `parent` 0 makes an off-screen
    // top-level window of the rectangle's size instead (a host without windows). `window`
    // receives the handle. E_UNEXPECTED when the control already has a window, E_INVALIDARG
    // for an unknown parent or a negative size, E_POINTER for a null `window`.
    virtual HRESULT CreateControlWindow(std::uintptr_t parent, std::int32_t id, std::int32_t left,
                                        std::int32_t top, std::int32_t right, std::int32_t bottom,
                                        bool visible, std::uintptr_t* window) = 0;
    // Destroys the control's window; S_FALSE when it has none (or its parent took it already).
    virtual HRESULT DestroyControlWindow() = 0;
    // The control's window, 0 when it has none.
    virtual HRESULT GetControlWindow(std::uintptr_t* window) = 0;

protected:
    ~IWindowedControl() = default;
};

} // namespace fz::com
