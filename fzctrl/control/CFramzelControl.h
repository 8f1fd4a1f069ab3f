#pragma once

#include "fzctrl/control/CFramzelCtrl.h"
#include "platform/com/ComObject.h"
#include "platform/com/IDispatch.h"
#include "platform/com/IWindowedControl.h"

#include <memory>

namespace fz {

// The control as a COM object: the class that CoCreateInstance makes for CLSID_FramzelCtrl.
// It answers the dispatch interface _DFramzel (IDispatch over FramzelDispatchTable) and
// IWindowedControl, through which the host gives it a window of its own.
//
// Creation, in order: the object (the control base), then CFramzelCtrl (the engine with its
// player, conversion graph and drawer; the volume mixer; the record zeroed and loaded from the
// settings store; the mixer open). Destruction reverses it: CFramzelCtrl goes first (mixer
// closed, engine destroyed: conversion graph torn down, player closed), then the control's
// window, then the object.
//
// Every call comes on the thread that owns the control (the host's window thread); a fast
// ConvertStart pumps that thread's messages, so calls into this and other controls can arrive
// while it runs.
class CFramzelControl final : public com::ComObject<com::IDispatch, com::IWindowedControl> {
public:
    CFramzelControl();

    // IDispatch
    com::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    com::HRESULT GetTypeInfo(std::uint32_t index, com::LCID lcid, void** typeInfo) override;
    com::HRESULT GetIDsOfNames(const com::IID& iid, const char* const* names, std::uint32_t count,
                               com::LCID lcid, com::DISPID* ids) override;
    com::HRESULT Invoke(com::DISPID id, const com::IID& iid, com::LCID lcid, std::uint16_t flags,
                        com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excepInfo,
                        std::uint32_t* argErr) override;

    // IWindowedControl
    com::HRESULT CreateControlWindow(std::uintptr_t parent, std::int32_t id, std::int32_t left,
                                     std::int32_t top, std::int32_t right, std::int32_t bottom,
                                     bool visible, std::uintptr_t* window) override;
    com::HRESULT DestroyControlWindow() override;
    com::HRESULT GetControlWindow(std::uintptr_t* window) override;

    CFramzelCtrl& Control() { return *m_ctrl; }

private:
    ~CFramzelControl() override;

    std::intptr_t WindowProc(std::uint32_t message);

    std::unique_ptr<CFramzelCtrl> m_ctrl;
    ui::WindowHandle m_window = 0;
};

} // namespace fz
