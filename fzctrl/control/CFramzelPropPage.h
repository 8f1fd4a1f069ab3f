#pragma once

#include "fzctrl/control/FramzelIdentity.h"
#include "platform/com/ComObject.h"

namespace fz {

// What a host asks of the control's property page: its caption. The page has nothing to set
// (the control has no properties); it exists because hosts list it for the class.
struct IFramzelPropertyPage : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{0D6C2E1B-6F43-4C8B-9E57-2B1A8F1C7D34}");
    using BaseInterface = com::IUnknown;

    // `caption` receives "General" (static text, not to be freed).
    virtual com::HRESULT GetPageCaption(const char** caption) = 0;

protected:
    ~IFramzelPropertyPage() = default;
};

// The class CLSID_FramzelPropPage ("FZCTRL.FramzelPropPage.1").
class CFramzelPropPage final : public com::ComObject<IFramzelPropertyPage> {
public:
    com::HRESULT GetPageCaption(const char** caption) override {
        if (!caption)
            return com::E_POINTER;
        *caption = kFramzelPropPageCaption;
        return com::S_OK;
    }
};

} // namespace fz
