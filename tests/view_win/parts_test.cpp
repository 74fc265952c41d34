// The Win32 view's parts on their own: the clock's timer thread and its blocking hand-over, the
// tray's tool tip within the notification area's room, the fonts.
#include <chrono>
#include <functional>
#include <memory>

#include "support/clock_cases.h"
#include "view_win/clockthread.h"
#include "winfixture.h"

namespace {

using namespace std::chrono;
constexpr UINT kReading = WM_APP + 40;

// A window of this thread whose procedure hands the clock's readings over, as the main window's does.
LRESULT CALLBACK readingProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kReading) {
        if (auto* clock = reinterpret_cast<view_win::ClockThread*>(::GetWindowLongPtrW(w, GWLP_USERDATA))) clock->handOver();
        return 0;
    }
    return ::DefWindowProcW(w, m, wp, lp);
}

class ReadingWindow {
public:
    ReadingWindow() {
        WNDCLASSW cls{};
        cls.lpfnWndProc = readingProcedure;
        cls.hInstance = ::GetModuleHandleW(nullptr);
        cls.lpszClassName = L"vorun_test.ReadingWindow";
        ::RegisterClassW(&cls);
        hwnd = ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    }
    ~ReadingWindow() { ::DestroyWindow(hwnd); }
    void attach(view_win::ClockThread& clock) { ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&clock)); }
    HWND hwnd;
};

struct WinClockThread : ::testing::Test {
    ReadingWindow target;
    auto maker() {
        return [this](std::function<void()> reading, milliseconds period) {
            auto clock = std::make_unique<view_win::ClockThread>(target.hwnd, kReading, std::move(reading), period);
            target.attach(*clock);
            return clock;
        };
    }
};

TEST_F(WinClockThread, ReadingsRunOnTheWindowThreadOneAtATimeAndABusyHandlerDelaysTheNext) {
    ASSERT_NE(target.hwnd, nullptr);
    clockcases::readingsRunOnTheWindowThreadOneAtATime(maker(), winviewtest::pump, winviewtest::waitFor);
}

TEST_F(WinClockThread, StopsWithoutDeadlockWhileAReadingWaitsForTheBusyWindowThread) {
    clockcases::stopsWithoutDeadlockWhileAReadingWaits(maker(), winviewtest::pump);
}

TEST_F(WinClockThread, StopsAtOnceWhileWaitingForItsPeriod) { clockcases::stopsAtOnceWhileWaitingForItsPeriod(maker()); }

TEST(WinTrayToolTip, WholeLinesWhileTheyFitThenACutLineWithAnEllipsis) {
    using view_win::fitToolTip;
    EXPECT_EQ(fitToolTip(L"한 줄\n두 줄", 127), L"한 줄\n두 줄");
    EXPECT_EQ(fitToolTip(L"abcd\nefgh\nijkl", 9), L"abcd\nefgh");
    EXPECT_EQ(fitToolTip(L"abcd\nefghijkl\nmn", 9), L"abcd\nefg\u2026");
    EXPECT_EQ(fitToolTip(L"abcdefghij", 5), L"abcd\u2026");
    // No room for a piece and its ellipsis: the line is left out.
    EXPECT_EQ(fitToolTip(L"abcdefg\nhijk", 9), L"abcdefg");
    for (std::size_t room : {1u, 5u, 20u, 127u}) {
        const std::wstring tip(300, L'가');
        EXPECT_LE(fitToolTip(tip + L"\n" + tip, room).size(), room);
    }
}

int CALLBACK noteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

TEST(WinLook, TheInterfaceFontIsNanumGothicOrAnotherWithKorean) {
    const view_win::GdiplusScope gdiplus;
    const std::wstring& family = view_win::uiFamily();
    ASSERT_FALSE(family.empty());
    const view_win::gdi::Font font = view_win::makeUiFont(13);
    ASSERT_TRUE(font);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font.get());
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    // The Korean text of a label has glyphs in it: none is the missing-glyph box.
    const std::wstring sample = L"백업주기 데이터베이스";
    WORD glyphs[16] = {};
    const DWORD got = ::GetGlyphIndicesW(dc, sample.c_str(), static_cast<int>(sample.size()), glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    EXPECT_EQ(face, family);
    ASSERT_EQ(got, sample.size());
    for (std::size_t i = 0; i < sample.size(); ++i) EXPECT_NE(glyphs[i], 0xFFFF) << "glyph " << i;
    // Where NanumGothic is installed (Debian's fonts-nanum), it is the one.
    LOGFONTW want{};
    want.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(want.lfFaceName, L"NanumGothic", LF_FACESIZE);
    bool nanum = false;
    HDC screen = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(screen, &want, noteFound, reinterpret_cast<LPARAM>(&nanum), 0);
    ::ReleaseDC(nullptr, screen);
    if (nanum) {
        EXPECT_TRUE(family == L"나눔고딕" || family == L"NanumGothic");
    }
}

} // namespace
