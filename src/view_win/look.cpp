#include "view_win/look.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace view_win {

namespace {

int CALLBACK noteFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
    auto* out = reinterpret_cast<std::wstring*>(found);
    if (font->lfFaceName[0] == L'@') return 1;  // the vertical twin of a family
    *out = font->lfFaceName;
    return 0;  // the first one is enough
}

// The family's name as GDI enumerates it, or empty when no such family is installed (GDI would
// quietly take another font for it).
std::wstring installedFamily(const wchar_t* name, BYTE charset = DEFAULT_CHARSET) {
    const gdi::WindowDc screen(nullptr);
    LOGFONTW want{};
    want.lfCharSet = charset;
    lstrcpynW(want.lfFaceName, name, LF_FACESIZE);
    std::wstring found;
    ::EnumFontFamiliesExW(screen.get(), &want, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

std::wstring chooseFamily() {
    // Its Korean and its English name: Windows lists a family by the name of the system's language.
    for (const wchar_t* name : {L"나눔고딕", L"NanumGothic", L"맑은 고딕", L"Malgun Gothic"})
        if (!installedFamily(name).empty()) return name;
    // Any family with Korean keeps every text legible.
    if (auto korean = installedFamily(L"", HANGUL_CHARSET); !korean.empty()) return korean;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfMessageFont.lfFaceName;
    return L"Tahoma";
}

} // namespace

const std::wstring& uiFamily() {
    static const std::wstring family = chooseFamily();
    return family;
}

int windowDpi(Hwnd window) {
    // Windows 10 (1607) and later; found at run time, as the program runs on older ones too.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

gdi::Font makeUiFont(int pixels, bool bold) {
    LOGFONTW f{};
    f.lfHeight = -pixels;  // negative: the character (em) height, not the cell's
    f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    f.lfCharSet = HANGUL_CHARSET;
    f.lfOutPrecision = OUT_TT_PRECIS;
    f.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(f.lfFaceName, uiFamily().c_str(), LF_FACESIZE);
    return gdi::Font(::CreateFontIndirectW(&f));
}

GdiplusScope::GdiplusScope() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) token_ = token;
}

GdiplusScope::~GdiplusScope() {
    if (token_) Gdiplus::GdiplusShutdown(token_);
}

namespace {

Gdiplus::Color argb(controls::Rgb c) { return Gdiplus::Color(255, c.r, c.g, c.b); }

// Qt's angles run counter-clockwise on screen, GDI+'s clockwise: the same arcs as the Qt view's.
void qtArc(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, float start, float sweep) { path.AddArc(r, -start, -sweep); }

using controls::palette::Badge;

void drawIcon(Gdiplus::Graphics& g, float s, const Badge& badge) {
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const Gdiplus::Color tile = argb(controls::palette::kTitleStrip);

    // Tile with rounded corners.
    {
        const float r = s * 0.18f, d = 2 * r;
        Gdiplus::GraphicsPath p;
        p.AddArc(0.0f, 0.0f, d, d, 180, 90);
        p.AddArc(s - d, 0.0f, d, d, 270, 90);
        p.AddArc(s - d, s - d, d, d, 0, 90);
        p.AddArc(0.0f, s - d, d, d, 90, 90);
        p.CloseFigure();
        Gdiplus::SolidBrush b(tile);
        g.FillPath(&b, &p);
    }

    // Database cylinder: body, top, and two disk bands.
    const Gdiplus::RectF body(s * 0.17f, s * 0.20f, s * 0.50f, s * 0.56f);
    const float capH = s * 0.15f;
    {
        Gdiplus::GraphicsPath cyl;
        cyl.AddLine(body.X, body.Y + capH / 2, body.X, body.GetBottom() - capH / 2);
        qtArc(cyl, Gdiplus::RectF(body.X, body.GetBottom() - capH, body.Width, capH), 180, 180);
        cyl.AddLine(body.GetRight(), body.GetBottom() - capH / 2, body.GetRight(), body.Y + capH / 2);
        qtArc(cyl, Gdiplus::RectF(body.X, body.Y, body.Width, capH), 0, 180);
        cyl.CloseFigure();
        Gdiplus::SolidBrush white(argb(controls::palette::kWhite));
        g.FillPath(&white, &cyl);
    }
    {
        Gdiplus::Pen band(tile, std::max(1.0f, s * 0.035f));
        for (float f : {0.0f, 0.30f, 0.60f}) {
            const Gdiplus::RectF r(body.X, body.Y + f * (body.Height - capH), body.Width, capH);
            if (f == 0.0f)
                g.DrawEllipse(&band, r);
            else
                g.DrawArc(&band, r, 0, 180);  // the lower half
        }
    }

    // Badge at the lower right, ringed in the tile colour so it stands off the cylinder.
    const float cx = badge.large ? s * 0.70f : s * 0.72f, cy = cx;
    const float r = badge.large ? s * 0.27f : s * 0.20f;
    Gdiplus::Pen ring(tile, std::max(1.0f, s * 0.04f));
    Gdiplus::SolidBrush fill(argb(badge.fill));
    g.FillEllipse(&fill, cx - r, cy - r, 2 * r, 2 * r);
    g.DrawEllipse(&ring, cx - r, cy - r, 2 * r, 2 * r);
    Gdiplus::Pen sign(badge.fill == controls::palette::kWhite ? tile : argb(controls::palette::kWhite), std::max(1.5f, s * (badge.large ? 0.07f : 0.04f)));
    sign.SetStartCap(Gdiplus::LineCapRound);
    sign.SetEndCap(Gdiplus::LineCapRound);
    sign.SetLineJoin(Gdiplus::LineJoinRound);
    switch (badge.sign) {
    case Badge::Sign::Clock:
        g.DrawLine(&sign, cx, cy, cx, cy - r * 0.62f);
        g.DrawLine(&sign, cx, cy, cx + r * 0.48f, cy);
        break;
    case Badge::Sign::Tick: {
        const Gdiplus::PointF tick[] = {{cx - r * 0.50f, cy + r * 0.02f}, {cx - r * 0.12f, cy + r * 0.40f}, {cx + r * 0.52f, cy - r * 0.38f}};
        g.DrawLines(&sign, tick, 3);
        break;
    }
    case Badge::Sign::Cross:
        g.DrawLine(&sign, cx - r * 0.42f, cy - r * 0.42f, cx + r * 0.42f, cy + r * 0.42f);
        g.DrawLine(&sign, cx - r * 0.42f, cy + r * 0.42f, cx + r * 0.42f, cy - r * 0.42f);
        break;
    }
}

gdi::Icon makeIcon(int size, const Badge& badge) {
    Gdiplus::Bitmap bitmap(size, size, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&bitmap);
        g.Clear(Gdiplus::Color(0, 0, 0, 0));
        drawIcon(g, static_cast<float>(size), badge);
    }
    HICON icon = nullptr;
    if (bitmap.GetHICON(&icon) != Gdiplus::Ok) return {};
    return gdi::Icon(icon);
}

} // namespace

gdi::Icon makeProgramIcon(int size) { return makeIcon(size, controls::palette::kPlainBadge); }

int trayIconSize() {
    const int size = ::GetSystemMetrics(SM_CXSMICON);
    return size > 0 ? size : 16;
}

gdi::Icon makeTrayIcon(controls::HealthState state) { return makeIcon(trayIconSize(), controls::palette::badgeFor(state)); }

} // namespace view_win
