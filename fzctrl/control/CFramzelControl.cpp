/*
 * Exposes a CFramzelCtrl through a dispatch interface and gives it a window. Invoke and
 * GetIDsOfNames resolve members through the shared FramzelDispatchTable and run them on the owned
 * control. CreateControlWindow makes either a child of the host or an offscreen window. That
 * window's procedure paints the control's face, and on destruction it clears the handle both here
 * and in the control. No type information is offered.
 */
#include "fzctrl/control/CFramzelControl.h"

#include "fzctrl/control/ControlFace.h"
#include "fzctrl/control/FramzelDispatchTable.h"
#include "platform/ui/WindowMessages.h"
#include "platform/ui/WindowPicture.h"

namespace fz {

CFramzelControl::CFramzelControl()
    : m_ctrl(std::make_unique<CFramzelCtrl>()) {}

CFramzelControl::~CFramzelControl() {
    // The control is destroyed before the window, so the destroy message finds m_ctrl null and
    // does not call into a destroyed control.
    m_ctrl.reset();
    DestroyControlWindow();
}

com::HRESULT CFramzelControl::GetTypeInfoCount(std::uint32_t* count) {
    if (!count)
        return com::E_POINTER;
    *count = 0;
    return com::S_OK;
}

com::HRESULT CFramzelControl::GetTypeInfo(std::uint32_t, com::LCID, void** typeInfo) {
    if (typeInfo)
        *typeInfo = nullptr;
    return com::E_NOTIMPL;
}

com::HRESULT CFramzelControl::GetIDsOfNames(const com::IID& iid, const char* const* names,
                                            std::uint32_t count, com::LCID, com::DISPID* ids) {
    // Only the null interface id is accepted, as the IDispatch contract requires.
    if (iid != com::GUID_NULL)
        return com::DISP_E_UNKNOWNINTERFACE;
    return com::GetIDsOfNamesIn(FramzelDispatchTable(), names, count, ids);
}

com::HRESULT CFramzelControl::Invoke(com::DISPID id, const com::IID& iid, com::LCID,
                                     std::uint16_t flags, com::DISPPARAMS* params,
                                     com::VARIANT* result, com::EXCEPINFO*, std::uint32_t* argErr) {
    if (iid != com::GUID_NULL)
        return com::DISP_E_UNKNOWNINTERFACE;
    // Hold the object: a member that pumps messages (a fast ConvertStart) may see the host
    // release it before the member returns.
    AddRef();
    // Member lookup, argument conversion and the call itself are all done by InvokeIn against the
    // table, and its result is returned unchanged.
    const com::HRESULT invoked =
        com::InvokeIn(FramzelDispatchTable(), *m_ctrl, id, flags, params, result, argErr);
    Release();
    return invoked;
}

com::HRESULT CFramzelControl::CreateControlWindow(std::uintptr_t parent, std::int32_t id,
                                                  std::int32_t left, std::int32_t top,
                                                  std::int32_t right, std::int32_t bottom,
                                                  bool visible, std::uintptr_t* window) {
    if (!window)
        return com::E_POINTER;
    *window = 0;
    // A second window is refused while the first still exists; a handle whose window is already
    // gone is simply replaced.
    if (m_window != 0 && ui::IsWindow(m_window))
        return com::E_UNEXPECTED;
    // Edges are subtracted in 64 bits so extreme values cannot overflow: left 10 and right 110
    // give width 100, while right below left is rejected.
    const std::int64_t width = static_cast<std::int64_t>(right) - left;
    const std::int64_t height = static_cast<std::int64_t>(bottom) - top;
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
        return com::E_INVALIDARG;
    if (parent != 0 && !ui::IsWindow(parent))
        return com::E_INVALIDARG;
    ui::WindowHandle created = 0;
    const auto proc = [this](ui::WindowHandle, std::uint32_t message, std::uintptr_t,
                             std::intptr_t) { return WindowProc(message); };
    if (parent == 0) {
        created =
            ui::CreateOffscreenWindow(static_cast<int>(width), static_cast<int>(height), proc);
        if (created && !visible)
            ui::ShowWindow(created, false);
    } else {
        ui::WindowDesc desc;
        desc.parent = parent;
        desc.x = left;
        desc.y = top;
        desc.width = static_cast<int>(width);
        desc.height = static_cast<int>(height);
        desc.style = ui::kWsChild | (visible ? ui::kWsVisible : 0u);
        desc.proc = proc;
        desc.name = "CFramzel#" + std::to_string(id);
        created = ui::CreateWindow(desc);
    }
    // A failed window creation is reported as E_INVALIDARG.
    if (created == 0)
        return com::E_INVALIDARG;
    m_window = created;
    m_ctrl->SetControlWindow(created);
    ui::UpdateWindow(created);
    *window = created;
    return com::S_OK;
}

com::HRESULT CFramzelControl::DestroyControlWindow() {
    if (m_window == 0 || !ui::IsWindow(m_window)) {
        m_window = 0;
        return com::S_FALSE;
    }
    ui::DestroyWindow(m_window); // kWmDestroy forgets the handle
    m_window = 0;
    return com::S_OK;
}

com::HRESULT CFramzelControl::GetControlWindow(std::uintptr_t* window) {
    if (!window)
        return com::E_POINTER;
    *window = m_window != 0 && ui::IsWindow(m_window) ? m_window : 0;
    return com::S_OK;
}

std::intptr_t CFramzelControl::WindowProc(std::uint32_t message) {
    switch (message) {
    case ui::kWmPaint:
        // The handle may already have been cleared by kWmDestroy, in which case nothing is
        // painted.
        if (m_window != 0)
            PaintControlFace(m_window);
        return 0;
    case ui::kWmDestroy:
        m_window = 0;
        if (m_ctrl)
            m_ctrl->SetControlWindow(0);
        return 0;
    default:
        return 0;
    }
}

} // namespace fz
