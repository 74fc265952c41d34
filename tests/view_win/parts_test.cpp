// The Win32 view's parts on their own: the clock's timer thread and its blocking hand-over, the
// busy ring's colours, the tray's tool tip within the notification area's room, the fonts.
#include <chrono>
#include <thread>
#include <vector>

#include "view_win/busyring.h"
#include "view_win/clockthread.h"
#include "winfixture.h"

namespace {

using namespace std::chrono;
using Clock = steady_clock;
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

struct Reading {
    Clock::time_point start, end;
};

TEST(WinClockThread, ReadingsRunOnTheWindowThreadOneAtATimeAndABusyHandlerDelaysTheNext) {
    ReadingWindow target;
    ASSERT_NE(target.hwnd, nullptr);
    const auto period = milliseconds(100);
    const auto hold = milliseconds(350);
    std::vector<Reading> readings;
    int inside = 0, mostInside = 0;
    bool onWindowThread = true;
    const DWORD windowThread = ::GetCurrentThreadId();

    view_win::ClockThread clock(
        target.hwnd, kReading,
        [&] {
            ++inside;
            mostInside = std::max(mostInside, inside);
            onWindowThread = onWindowThread && ::GetCurrentThreadId() == windowThread;
            Reading r{Clock::now(), {}};
            // The second reading holds the window's thread, processing messages meanwhile as a
            // run does: no other reading may come in while it lasts.
            if (readings.size() == 1) {
                const auto until = Clock::now() + hold;
                while (Clock::now() < until) winviewtest::pump(5);
            }
            r.end = Clock::now();
            readings.push_back(r);
            --inside;
        },
        period);
    target.attach(clock);

    const auto started = Clock::now();
    clock.start();
    EXPECT_TRUE(clock.running());
    ASSERT_TRUE(winviewtest::waitFor([&] { return readings.size() >= 4; }, 5000));
    clock.stop();
    EXPECT_FALSE(clock.running());

    EXPECT_EQ(mostInside, 1);
    EXPECT_TRUE(onWindowThread);
    EXPECT_GE(readings[0].start - started, period - milliseconds(5));
    for (std::size_t i = 1; i < readings.size(); ++i)
        EXPECT_GE(readings[i].start - readings[i - 1].end, period - milliseconds(5)) << "reading " << i;
    EXPECT_GE(readings[1].end - readings[1].start, hold);
}

TEST(WinClockThread, StopsWithoutDeadlockWhileAReadingWaitsForTheBusyWindowThread) {
    ReadingWindow target;
    int readings = 0;
    view_win::ClockThread clock(target.hwnd, kReading, [&] { ++readings; }, milliseconds(50));
    target.attach(clock);
    clock.start();
    // The window's thread is busy and takes no messages: the timer thread hands a reading over
    // and blocks in SendMessage waiting for it.
    std::this_thread::sleep_for(milliseconds(200));
    const auto before = Clock::now();
    clock.stop();
    EXPECT_LT(Clock::now() - before, seconds(2));
    EXPECT_FALSE(clock.running());
    // The reading pending at the stop is let through and skipped; nothing comes later either.
    EXPECT_EQ(readings, 0);
    winviewtest::pump(150);
    EXPECT_EQ(readings, 0);
}

TEST(WinClockThread, StopsAtOnceWhileWaitingForItsPeriod) {
    ReadingWindow target;
    int readings = 0;
    view_win::ClockThread clock(target.hwnd, kReading, [&] { ++readings; }, seconds(30));
    target.attach(clock);
    clock.start();
    const auto before = Clock::now();
    clock.stop();
    EXPECT_LT(Clock::now() - before, seconds(1));
    EXPECT_EQ(readings, 0);
}

TEST(WinBusyRing, TheStepIsRedTheSegmentsBehindActiveAndThoseAheadInactive) {
    EXPECT_EQ(view_win::ringSegmentColour(0, 0), view_win::rgb(255, 0, 0));
    EXPECT_EQ(view_win::ringSegmentColour(1, 0), view_win::rgb(192, 192, 192));
    EXPECT_EQ(view_win::ringSegmentColour(5, 5), view_win::rgb(255, 0, 0));
    EXPECT_EQ(view_win::ringSegmentColour(4, 5), view_win::rgb(159, 159, 255));
    EXPECT_EQ(view_win::ringSegmentColour(0, 5), view_win::rgb(159, 159, 255));
    EXPECT_EQ(view_win::ringSegmentColour(11, 5), view_win::rgb(192, 192, 192));
}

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
    HFONT font = static_cast<HFONT>(view_win::makeUiFont(13));
    ASSERT_NE(font, nullptr);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    // The Korean text of a label has glyphs in it: none is the missing-glyph box.
    const std::wstring sample = L"백업주기 데이터베이스";
    WORD glyphs[16] = {};
    const DWORD got = ::GetGlyphIndicesW(dc, sample.c_str(), static_cast<int>(sample.size()), glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(font);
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
