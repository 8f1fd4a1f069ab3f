/*
 * Draws 24- or 32-bit RGB video pictures into a window of its own and lets callers place and show
 * that window through IVideoWindow. The window starts hidden. The first accepted media type sizes
 * it to the picture unless a caller has already placed it, and streaming shows it when auto-show
 * is on. Each sample is stretched over the whole client area using the format last accepted, or
 * the one a sample last carried. m_mutex guards the format, the flags, the caption, the owner and
 * the drawn count; window calls run outside it.
 */
#include "platform/media/renderers/VideoRenderer.h"

#include "platform/media/graph/RendererClasses.h"

#include <cstdlib>

namespace fz::media {
namespace {

// Without kWsChild the window is top-level, with a picture of its own, until put_Owner gives it a
// parent.
constexpr long kInitialStyle = ui::kWsOverlapped | ui::kWsClipChildren;
// Styles a video window cannot take (disabled, scroll bars, minimised, maximised).
constexpr long kRefusedStyles = 0x08000000 | 0x00200000 | 0x00100000 | 0x20000000 | 0x01000000;

ui::WindowHandle CreateRendererWindow() {
    ui::WindowDesc desc;
    // 320 x 240 is only a starting size; SetMediaType resizes the window to the picture while it
    // is unplaced.
    desc.width = 320;
    desc.height = 240;
    desc.style = static_cast<std::uint32_t>(kInitialStyle); // hidden
    desc.name = "Video Renderer";
    return ui::CreateWindow(desc);
}

// The picture format of a video type this renderer draws, or false.
bool PictureFormat(const CMediaType& type, ui::DibFormat* format) {
    // Accepts only video with an RGB32 or RGB24 subtype whose header bit count matches the subtype
    // and whose image size computes to more than 0. For example, an RGB24 type with biBitCount 32
    // is refused. *format is written only on success.
    if (*type.Type() != MEDIATYPE_Video)
        return false;
    int bits = 0;
    if (*type.Subtype() == MEDIASUBTYPE_RGB32)
        bits = 32;
    else if (*type.Subtype() == MEDIASUBTYPE_RGB24)
        bits = 24;
    else
        return false;
    const VIDEOINFOHEADER* info = type.VideoInfo();
    if (!info)
        return false;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const ui::DibFormat candidate{header.biWidth, header.biHeight, header.biBitCount,
                                  header.biCompression};
    if (header.biBitCount != bits || ui::DibImageSize(candidate) == 0)
        return false;
    *format = candidate;
    return true;
}

} // namespace

CVideoRenderer::CVideoRenderer(IUnknown* outer)
    : CBaseRenderer("Video Renderer", outer, CLSID_VideoRenderer)
    , m_window(CreateRendererWindow())
    , m_draw(ui::DrawDibOpen()) {}

CVideoRenderer::~CVideoRenderer() {
    // The draw handle opened in the constructor is closed before the window goes.
    ui::DrawDibClose(m_draw);
    ui::DestroyWindow(m_window);
}

HRESULT CVideoRenderer::NonDelegatingQueryInterface(const IID& iid, void** object) {
    // Only IVideoWindow is added here; every other interface is answered by the base renderer.
    if (iid == IVideoWindow::kIid)
        return com::GetInterface(static_cast<IVideoWindow*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT CVideoRenderer::CheckMediaType(const CMediaType* type) {
    ui::DibFormat format;
    // A null type is refused with VFW_E_TYPE_NOT_ACCEPTED, not E_POINTER.
    return type && PictureFormat(*type, &format) ? com::S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* type) {
    ui::DibFormat format;
    if (!type || !PictureFormat(*type, &format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    bool sizeWindow = false;
    {
        std::lock_guard lock(m_mutex);
        m_format = format;
        // Once a caller has placed the window, later types no longer resize it.
        sizeWindow = !m_placed;
    }
    if (sizeWindow) {
        ui::Rect rect;
        ui::GetWindowRect(m_window, &rect);
        // A negative biHeight marks a top-down picture, so the window takes the absolute row
        // count; 640 x -480 gives a 640 x 480 window.
        ui::MoveWindow(m_window, rect.left, rect.top, format.width, std::abs(format.height));
    }
    return CBaseRenderer::SetMediaType(type);
}

HRESULT CVideoRenderer::Draw(IMediaSample* sample) {
    if (!sample)
        return com::E_POINTER;
    AM_MEDIA_TYPE* changed = nullptr;
    // A sample that carries a new type switches m_format before it is drawn; a type this renderer
    // cannot draw is ignored and the old format kept. The type is freed either way.
    if (sample->GetMediaType(&changed) == com::S_OK && changed) {
        ui::DibFormat format;
        if (PictureFormat(CMediaType(*changed), &format)) {
            std::lock_guard lock(m_mutex);
            m_format = format;
        }
        DeleteMediaType(changed);
    }
    std::uint8_t* data = nullptr;
    // A sample without data is skipped with S_OK, so streaming goes on.
    if (com::Failed(sample->GetPointer(&data)) || !data)
        return com::S_OK;
    // Taking the smaller of the data length and the buffer size keeps the draw inside the sample's
    // buffer.
    const long length = std::min(sample->GetActualDataLength(), sample->GetSize());
    ui::DibFormat format;
    {
        std::lock_guard lock(m_mutex);
        // The format is copied under the lock so a concurrent type change cannot alter it halfway
        // through the draw.
        format = m_format;
    }
    ui::Rect client;
    if (length <= 0 || !ui::GetClientRect(m_window, &client))
        return com::S_OK;
    const ui::DeviceContext dc = ui::GetDC(m_window);
    // The whole source picture is stretched onto the whole client rectangle.
    const bool drawn = ui::DrawDibDraw(m_draw, dc, 0, 0, client.Width(), client.Height(), format,
                                       data, static_cast<std::size_t>(length), 0, 0, format.width,
                                       std::abs(format.height), 0);
    ui::ReleaseDC(m_window, dc);
    if (drawn) {
        std::lock_guard lock(m_mutex);
        // Only successful draws count toward PicturesDrawn.
        ++m_drawn;
    }
    return com::S_OK;
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* sample) {
    return Draw(sample);
}

void CVideoRenderer::OnReceiveFirstSample(IMediaSample* sample) {
    // While paused the first picture is shown, as a still.
    Draw(sample);
}

HRESULT CVideoRenderer::OnStartStreaming() {
    bool show = false;
    {
        std::lock_guard lock(m_mutex);
        show = m_autoShow;
    }
    // The flag is read under the lock, but the window is shown outside it, before the base class
    // starts streaming.
    if (show)
        ui::ShowWindow(m_window, true);
    return CBaseRenderer::OnStartStreaming();
}

long CVideoRenderer::PicturesDrawn() const {
    std::lock_guard lock(m_mutex);
    return m_drawn;
}

HRESULT CVideoRenderer::put_Caption(const char* caption) {
    if (!caption)
        return com::E_POINTER;
    std::lock_guard lock(m_mutex);
    m_caption = caption;
    return com::S_OK;
}

HRESULT CVideoRenderer::put_WindowStyle(long style) {
    // A style carrying any refused bit fails as a whole, and nothing changes.
    if (style & kRefusedStyles)
        return com::E_INVALIDARG;
    // Visibility stays with put_Visible.
    const std::uint32_t visible = ui::GetWindowStyle(m_window) & ui::kWsVisible;
    // For example, passing kWsVisible for a hidden window leaves it hidden.
    const auto newStyle = (static_cast<std::uint32_t>(style) & ~ui::kWsVisible) | visible;
    return ui::SetWindowStyle(m_window, newStyle) ? com::S_OK : com::E_FAIL;
}

HRESULT CVideoRenderer::get_WindowStyle(long* style) {
    if (!style)
        return com::E_POINTER;
    *style = static_cast<long>(ui::GetWindowStyle(m_window));
    return com::S_OK;
}

HRESULT CVideoRenderer::put_AutoShow(long autoShow) {
    std::lock_guard lock(m_mutex);
    // Any value other than OAFALSE turns auto-show on.
    m_autoShow = autoShow != OAFALSE;
    return com::S_OK;
}

HRESULT CVideoRenderer::put_Visible(long visible) {
    return ui::ShowWindow(m_window, visible != OAFALSE) ? com::S_OK : com::E_FAIL;
}

HRESULT CVideoRenderer::get_Visible(long* visible) {
    if (!visible)
        return com::E_POINTER;
    *visible = (ui::GetWindowStyle(m_window) & ui::kWsVisible) ? OATRUE : OAFALSE;
    return com::S_OK;
}

HRESULT CVideoRenderer::Place(long left, long top, long width, long height) {
    // Negative sizes are refused, and the range checks keep every value inside int before the
    // casts.
    if (width < 0 || height < 0 || left < -0x7FFFFFFF || left > 0x7FFFFFFF || top < -0x7FFFFFFF ||
        top > 0x7FFFFFFF || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return com::E_INVALIDARG;
    {
        std::lock_guard lock(m_mutex);
        // The window counts as placed before the move, so even a failed move stops SetMediaType
        // from resizing it later.
        m_placed = true;
    }
    return ui::MoveWindow(m_window, static_cast<int>(left), static_cast<int>(top),
                          static_cast<int>(width), static_cast<int>(height))
               ? com::S_OK
               : com::E_FAIL;
}

HRESULT CVideoRenderer::SetWindowPosition(long left, long top, long width, long height) {
    return Place(left, top, width, height);
}

HRESULT CVideoRenderer::GetWindowPosition(long* left, long* top, long* width, long* height) {
    if (!left || !top || !width || !height)
        return com::E_POINTER;
    ui::Rect rect;
    if (!ui::GetWindowRect(m_window, &rect))
        return com::E_FAIL;
    *left = rect.left;
    *top = rect.top;
    *width = rect.Width();
    *height = rect.Height();
    return com::S_OK;
}

HRESULT CVideoRenderer::put_Left(long left) {
    // Each single-side setter reads the whole rectangle and places it again with one value
    // changed, which also marks the window placed.
    long x = 0, y = 0, w = 0, h = 0;
    GetWindowPosition(&x, &y, &w, &h);
    return Place(left, y, w, h);
}

HRESULT CVideoRenderer::get_Left(long* left) {
    // The getters pass scratch locations for the sides they do not return.
    long y, w, h;
    return GetWindowPosition(left, &y, &w, &h);
}

HRESULT CVideoRenderer::put_Top(long top) {
    long x = 0, y = 0, w = 0, h = 0;
    GetWindowPosition(&x, &y, &w, &h);
    return Place(x, top, w, h);
}

HRESULT CVideoRenderer::get_Top(long* top) {
    long x, w, h;
    return GetWindowPosition(&x, top, &w, &h);
}

HRESULT CVideoRenderer::put_Width(long width) {
    long x = 0, y = 0, w = 0, h = 0;
    GetWindowPosition(&x, &y, &w, &h);
    return Place(x, y, width, h);
}

HRESULT CVideoRenderer::get_Width(long* width) {
    long x, y, h;
    return GetWindowPosition(&x, &y, width, &h);
}

HRESULT CVideoRenderer::put_Height(long height) {
    long x = 0, y = 0, w = 0, h = 0;
    GetWindowPosition(&x, &y, &w, &h);
    return Place(x, y, w, height);
}

HRESULT CVideoRenderer::get_Height(long* height) {
    long x, y, w;
    return GetWindowPosition(&x, &y, &w, height);
}

HRESULT CVideoRenderer::put_Owner(OAHWND owner) {
    // m_owner is recorded only when reparenting succeeds; an owner of 0 makes the window top-level
    // again.
    if (!ui::SetParent(m_window, static_cast<ui::WindowHandle>(owner)))
        return com::E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    m_owner = owner;
    return com::S_OK;
}

HRESULT CVideoRenderer::get_Owner(OAHWND* owner) {
    if (!owner)
        return com::E_POINTER;
    std::lock_guard lock(m_mutex);
    *owner = m_owner;
    return com::S_OK;
}

HRESULT CreateVideoRenderer(IUnknown* outer, const IID& iid, void** object) {
    // The renderer can be created inside an aggregating outer object.
    return com::CreateAggregatableInstanceOf<CVideoRenderer>(outer, iid, object);
}

} // namespace fz::media
