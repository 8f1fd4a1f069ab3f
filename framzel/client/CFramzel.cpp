// The client wrapper over the control's dispatch interface: every method is one Invoke by
// dispatch id. Arguments travel as the control's dispatch table takes them (DispatchTable.h):
// `long` as VT_I8 (by reference for out-parameters, straight into the caller's variable),
// `short` as VT_I2, truth values as VT_BOOL (out-parameters through a VARIANT_BOOL that starts
// with the caller's value and is copied back as kTrue / kFalse), texts as BSTRs that live for
// the call. A null out-parameter travels as a null reference, so the control's null rules
// apply.
#include "framzel/client/CFramzel.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/IDispatch.h"
#include "platform/com/IWindowedControl.h"

#include <array>
#include <optional>

namespace fz {
namespace {

// Made once from the class identifier text; Create asks the COM runtime for an in-process server
// of this class.
constexpr com::CLSID kControlClass = com::MakeGuid(CFramzel::kControlClassId);

// A Bool out-parameter as a VARIANT_BOOL reference.
class BoolOut {
public:
    // The VARIANT_BOOL starts from the caller's value, or from false for a null pointer, so a
    // reference the control does not write comes back as it went in.
    explicit BoolOut(Bool* value)
        : m_value(value)
        , m_variant(value && *value != kFalse ? com::VARIANT_TRUE : com::VARIANT_FALSE) {}
    // Runs when the enclosing method returns, after Call. Any nonzero VARIANT_BOOL becomes kTrue,
    // so the caller sees only kTrue or kFalse, and a null pointer is left alone.
    ~BoolOut() {
        if (m_value)
            *m_value = m_variant != com::VARIANT_FALSE ? kTrue : kFalse;
    }
    // Not copyable, because the reference handed out by Ref points at this object's own m_variant.
    BoolOut(const BoolOut&) = delete;
    BoolOut& operator=(const BoolOut&) = delete;
    com::VARIANT Ref() { return com::VariantRefBool(m_value ? &m_variant : nullptr); }

private:
    Bool* m_value;
    com::VARIANT_BOOL m_variant;
};

com::VARIANT LongRef(long* value) {
    return com::VariantRefLong(value);
}

com::VARIANT Long(long value) {
    return com::VariantFromLong(value);
}

com::VARIANT Boolean(Bool value) {
    return com::VariantFromBool(value != kFalse);
}

} // namespace

struct CFramzel::Impl {
    com::ComPtr<com::IDispatch> control;
    com::ComPtr<com::IWindowedControl> windowed;
    ui::WindowHandle window = 0;
    // Set to the failing HRESULT of each refused call; a later successful call does not reset it,
    // only a new Create or Attach does.
    com::HRESULT lastError = com::S_OK;

    // Invokes member `id` with `args` in declaration order (they travel last first).
    template <std::size_t N>
    void Call(com::DISPID id, std::array<com::VARIANT, N> args) {
        // Dispatch arguments lie last first: for GetFormat the path lands in rgvarg[5] and bret in
        // rgvarg[0], so callers can list arguments in declaration order.
        std::array<com::VARIANT, N> reversed;
        for (std::size_t i = 0; i < N; ++i)
            reversed[i] = args[N - 1 - i];
        com::DISPPARAMS params;
        // With no arguments, as for AboutBox, a null array is passed.
        params.rgvarg = N ? reversed.data() : nullptr;
        params.cArgs = static_cast<std::uint32_t>(N);
        // No named arguments, result VARIANT or exception data are asked for. Every answer comes
        // back through by-reference arguments, and the HRESULT is the only sign of refusal.
        const com::HRESULT result = control->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_METHOD,
                                                    &params, nullptr, nullptr, nullptr);
        if (com::Failed(result))
            lastError = result;
    }
};

CFramzel::CFramzel() = default;

CFramzel::~CFramzel() = default;

bool CFramzel::Create(ui::WindowHandle parent, int id, const ui::Rect& rect) {
    // The earlier control is released first, so a failed Create leaves the wrapper with no control
    // at all.
    m_impl.reset();
    auto impl = std::make_unique<Impl>();
    com::HRESULT result =
        com::CoCreateInstance(kControlClass, nullptr, com::CLSCTX_INPROC_SERVER, &impl->control);
    if (com::Succeeded(result))
        result =
            impl->control->QueryInterface(com::IWindowedControl::kIid, impl->windowed.PutVoid());
    // With parent 0 no window is made and ControlWindow stays 0; a missing windowed interface has
    // already failed the query above.
    if (com::Succeeded(result) && parent != 0) {
        std::uintptr_t window = 0;
        // The rect goes as its four edges, and the control takes right minus left and bottom minus
        // top as the size: left 10, top 20, right 110 and bottom 80 give a 100 by 60 window.
        result = impl->windowed->CreateControlWindow(parent, id, rect.left, rect.top, rect.right,
                                                     rect.bottom, false, &window);
        impl->window = window;
    }
    // Any failing step discards the half-built impl and keeps its HRESULT for LastError, so every
    // method then does nothing.
    if (com::Failed(result)) {
        m_impl.reset();
        m_createError = result;
        return false;
    }
    m_createError = com::S_OK;
    m_impl = std::move(impl);
    return true;
}

// Clears any earlier control even when the new one is null, so a failed Attach leaves none.
bool CFramzel::Attach(com::IDispatch* control) {
    m_impl.reset();
    if (!control) {
        m_createError = com::E_POINTER;
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->control = com::ComPtr<com::IDispatch>(control); // adds a reference
    // The query's result is ignored: Attach succeeds for any non-null control, and windowed stays
    // empty when the interface is missing.
    impl->control->QueryInterface(com::IWindowedControl::kIid, impl->windowed.PutVoid());
    m_createError = com::S_OK;
    m_impl = std::move(impl);
    return true;
}

bool CFramzel::IsCreated() const {
    return m_impl != nullptr;
}

com::HRESULT CFramzel::LastError() const {
    return m_impl ? m_impl->lastError : m_createError;
}

ui::WindowHandle CFramzel::ControlWindow() const {
    return m_impl ? m_impl->window : 0;
}

void CFramzel::ConvertGetTotleTime(long* value) {
    if (m_impl)
        m_impl->Call<1>(1, {LongRef(value)});
}

void CFramzel::ConvertGetCurrentTime(long* value) {
    if (m_impl)
        m_impl->Call<1>(2, {LongRef(value)});
}

void CFramzel::ConvertPause(Bool* value) {
    if (!m_impl)
        return;
    // out is destroyed at the end of this method, after Call, so the control's answer reaches
    // *value only then.
    BoolOut out(value);
    m_impl->Call<1>(3, {out.Ref()});
}

void CFramzel::ConvertRun(Bool* value) {
    if (!m_impl)
        return;
    BoolOut out(value);
    m_impl->Call<1>(4, {out.Ref()});
}

void CFramzel::CanConvertSeeking(Bool* value) {
    if (!m_impl)
        return;
    BoolOut out(value);
    m_impl->Call<1>(5, {out.Ref()});
}

// Members that take only values give no answer; a refusal shows only through LastError.
void CFramzel::ConvertSetPosition(long value) {
    if (m_impl)
        m_impl->Call<1>(6, {Long(value)});
}

void CFramzel::ConvertSetParam(long value) {
    if (m_impl)
        m_impl->Call<1>(7, {Long(value)});
}

void CFramzel::ConvertStart(const char* srcfile, const char* dstfile, Bool bfast, Bool* bret) {
    if (!m_impl)
        return;
    const com::BstrHolder source(srcfile ? srcfile : "");
    const com::BstrHolder target(dstfile ? dstfile : "");
    BoolOut out(bret);
    // Four arguments go: two borrowed texts, bfast by value and bret by reference. Call reverses
    // them, so bret travels as rgvarg[0].
    m_impl->Call<4>(8, {com::VariantBorrowingText(source.Get()),
                        com::VariantBorrowingText(target.Get()), Boolean(bfast), out.Ref()});
}

void CFramzel::SetPreviewWindow(long hwnd, long left, long top, long right, long bottom) {
    if (m_impl)
        m_impl->Call<5>(9, {Long(hwnd), Long(left), Long(top), Long(right), Long(bottom)});
}

void CFramzel::ConvertStop(Bool* value) {
    if (!m_impl)
        return;
    BoolOut out(value);
    m_impl->Call<1>(10, {out.Ref()});
}

void CFramzel::ConvertRecord(Bool* value) {
    if (!m_impl)
        return;
    BoolOut out(value);
    m_impl->Call<1>(11, {out.Ref()});
}

void CFramzel::SetTempPath(const char* value) {
    if (!m_impl)
        return;
    const com::BstrHolder text(value ? value : "");
    m_impl->Call<1>(12, {com::VariantBorrowingText(text.Get())});
}

void CFramzel::PlayStart(const char* file, Bool* bret) {
    if (!m_impl)
        return;
    const com::BstrHolder path(file ? file : "");
    BoolOut out(bret);
    m_impl->Call<2>(13, {com::VariantBorrowingText(path.Get()), out.Ref()});
}

void CFramzel::PlayStop(Bool* value) {
    if (!m_impl)
        return;
    BoolOut out(value);
    m_impl->Call<1>(14, {out.Ref()});
}

void CFramzel::GetFormat(const char* file, long* width, long* height, long* samplerate,
                         long* channels, Bool* bret) {
    if (!m_impl)
        return;
    const com::BstrHolder path(file ? file : "");
    BoolOut out(bret);
    // Each size goes to the control as a reference straight to the caller's long, so unlike bret
    // no copy-back step follows.
    m_impl->Call<6>(15, {com::VariantBorrowingText(path.Get()), LongRef(width), LongRef(height),
                         LongRef(samplerate), LongRef(channels), out.Ref()});
}

void CFramzel::PlayTotleTime(long* value) {
    if (m_impl)
        m_impl->Call<1>(16, {LongRef(value)});
}

void CFramzel::PlayCurrentTime(long* value) {
    if (m_impl)
        m_impl->Call<1>(17, {LongRef(value)});
}

void CFramzel::IsPlaying(Bool* value) {
    if (!m_impl)
        return;
    BoolOut out(value);
    m_impl->Call<1>(18, {out.Ref()});
}

void CFramzel::GetConvertState(short* value) {
    // The one short out-parameter, passed by reference like the longs.
    if (m_impl)
        m_impl->Call<1>(19, {com::VariantRefShort(value)});
}

void CFramzel::GetConfig(long value, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<2>(20, {Long(value), out.Ref()});
}

void CFramzel::SetConfig(long value, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<2>(21, {Long(value), out.Ref()});
}

void CFramzel::DXVersion(long* mainversion, long* subversion, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<3>(22, {LongRef(mainversion), LongRef(subversion), out.Ref()});
}

void CFramzel::WMPVersion(long* mainversion, long* subversion, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<3>(23, {LongRef(mainversion), LongRef(subversion), out.Ref()});
}

void CFramzel::SetPreviewRotate(Bool rotate, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<2>(24, {Boolean(rotate), out.Ref()});
}

void CFramzel::GetVolumeRange(long* max, long* min, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<3>(25, {LongRef(max), LongRef(min), out.Ref()});
}

void CFramzel::GetVolume(long* value, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<2>(26, {LongRef(value), out.Ref()});
}

void CFramzel::SetVolume(long value, Bool* bret) {
    if (!m_impl)
        return;
    BoolOut out(bret);
    m_impl->Call<2>(27, {Long(value), out.Ref()});
}

void CFramzel::SetEQ(short value) {
    if (m_impl)
        m_impl->Call<1>(28, {com::VariantFromShort(value)});
}

void CFramzel::SetVCut(Bool value) {
    if (m_impl)
        m_impl->Call<1>(29, {Boolean(value)});
}

void CFramzel::GetRegKeyValue(const char* key, long* value, Bool* bret) {
    if (!m_impl)
        return;
    const com::BstrHolder name(key ? key : "");
    BoolOut out(bret);
    m_impl->Call<3>(30, {com::VariantBorrowingText(name.Get()), LongRef(value), out.Ref()});
}

void CFramzel::SetRegKeyValue(const char* key, long value, Bool* bret) {
    if (!m_impl)
        return;
    const com::BstrHolder name(key ? key : "");
    BoolOut out(bret);
    m_impl->Call<3>(31, {com::VariantBorrowingText(name.Get()), Long(value), out.Ref()});
}

void CFramzel::CutOffWideScreen(Bool value, long top, long bottom) {
    if (m_impl)
        m_impl->Call<3>(32, {Boolean(value), Long(top), Long(bottom)});
}

void CFramzel::AboutBox() {
    // Uses the standard about-box dispatch id rather than a table number, with an empty argument
    // list.
    if (m_impl)
        m_impl->Call<0>(com::DISPID_ABOUTBOX, {});
}

} // namespace fz
