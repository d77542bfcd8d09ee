// The saver window's rules, driven by messages sent straight to SaverWndProc on this thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "host/command_line.h"
#include "host/host.h"

// The start-up state that WinMain would set.
HINSTANCE g_hInst;
short g_mode;
HWND g_hwndOwner;

WINDOW_HANDLE ForegroundWindowHandle()
{
    return reinterpret_cast<WINDOW_HANDLE>(GetForegroundWindow());
}

namespace {

// What reaches the window behind the saver's procedure, which only DefWindowProcA could send.
std::vector<UINT> g_received;

// The class procedure of the test window. Tests call SaverWndProc directly, so a message the saver
// hands to DefWindowProcA can come back here as a new one, as SC_CLOSE does in the form of
// WM_CLOSE. Returning 0 for the recorded messages keeps the window alive, so the test can go on
// after a leak and report it.
LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || message == WM_SHOWWINDOW || message == WM_WINDOWPOSCHANGING ||
        message == WM_SYSCOMMAND) {
        g_received.push_back(message);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Counts the posted WM_CLOSE messages and removes them without dispatching, so the window stays
// open and the next count starts from zero.
int TakePostedClose(HWND hwnd)
{
    MSG msg;
    int found = 0;
    while (PeekMessageA(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE))
        ++found;
    return found;
}

int TakeQuit()
{
    MSG msg;
    return PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE) ? 1 : 0;
}

// ShowCursor can only report the counter by changing it. Raising and lowering it again returns the
// starting value: from 0 it goes to 1, then back to 0, and 0 is returned.
int CursorShowCount()
{
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

// Packs coordinates as mouse messages do, x in the low word and y in the high word. The mask keeps
// x out of y's half: Point(65535, 700) is 0x02BCFFFF.
LPARAM Point(unsigned x, unsigned y)
{
    return static_cast<LPARAM>((y << 16) | (x & 0xFFFF));
}

// A message-only window stands in for the saver window, so input rules can be tried without a
// screen-sized window and without the effect.
class SaverInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_hInst = GetModuleHandleA(NULL);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecorderProc;
        wc.hInstance = g_hInst;
        wc.lpszClassName = "KovaRecorder";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowExA(0, "KovaRecorder", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                 g_hInst, NULL);
        ASSERT_NE(nullptr, m_hwnd);
        g_hwndSaver = m_hwnd;
        g_mode = MODE_SAVER;
        // The reference point from which mouse distances are measured. The rows of kMoveCases are
        // worked out from 500, 400, so a change here changes their meaning.
        g_cursorPos.x = 500;
        g_cursorPos.y = 400;
        g_mouseMoves = 0;
        g_verifyDepth = 0;
        // Comes after the window is created, so that nothing recorded during creation counts
        // against a test.
        g_received.clear();
    }
    void TearDown() override
    {
        // A test may have destroyed the window already, as the preview close test does. The class
        // can be unregistered only once no window of it is left.
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
        UnregisterClassA("KovaRecorder", g_hInst);
        g_verifyDepth = 0;
    }
    // Calls the procedure under test directly, past the message queue and RecorderProc, and so
    // gets its return value.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SaverWndProc(m_hwnd, message, wParam, lParam);
    }
    HWND m_hwnd = NULL;
};

struct INPUT_CASE {
    const char* name;
    UINT message;
    WPARAM wParam;
    int closes;
};

const INPUT_CASE kInputCases[] = {
    {"KeyDown", WM_KEYDOWN, 'A', 1},
    {"AltKey", WM_SYSKEYDOWN, 'X', 1},
    {"LeftButton", WM_LBUTTONDOWN, MK_LBUTTON, 1},
    {"RightButton", WM_RBUTTONDOWN, MK_RBUTTON, 1},
    {"KeyUp", WM_KEYUP, 'A', 0},
    {"SysKeyUp", WM_SYSKEYUP, VK_MENU, 0},
    {"MiddleButton", WM_MBUTTONDOWN, MK_MBUTTON, 0},
    {"LeftButtonUp", WM_LBUTTONUP, 0, 0},
    {"Wheel", WM_MOUSEWHEEL, static_cast<WPARAM>(WHEEL_DELTA) << 16, 0},
    {"Deactivated", WM_ACTIVATE, WA_INACTIVE, 0},
    {"AppDeactivated", WM_ACTIVATEAPP, FALSE, 0},
};

class SaverInputTableTest : public SaverInputTest,
                            public testing::WithParamInterface<INPUT_CASE> {};

TEST_P(SaverInputTableTest, FullScreenClosesOnlyOnPressesAndPreviewNever)
{
    const INPUT_CASE& c = GetParam();
    Send(c.message, c.wParam, Point(500, 400));
    // The saver asks to be closed by posting WM_CLOSE to itself, so the request is found in the
    // queue and the window still exists. Taking it here also empties the queue for the preview
    // half below.
    EXPECT_EQ(c.closes, TakePostedClose(m_hwnd)) << "full screen";

    g_mode = MODE_PREVIEW;
    Send(c.message, c.wParam, Point(500, 400));
    EXPECT_EQ(0, TakePostedClose(m_hwnd)) << "preview";
    EXPECT_TRUE(g_received.empty());
}

INSTANTIATE_TEST_SUITE_P(Messages, SaverInputTableTest, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<INPUT_CASE>& info) {
                             return std::string(info.param.name);
                         });

// Each row: where the seventh mouse-move message puts the cursor, relative to the reference
// point (500, 400) unless absolute, and whether it closes the saver.
struct MOVE_CASE {
    const char* name;
    unsigned x, y;
    int closes;
};

// A move counts as far only when both distances exceed 3. For 504, 396 they are 4 and 4, which
// closes; for 503, 700 they are 3 and 300, which does not. The direction makes no difference.
const MOVE_CASE kMoveCases[] = {
    {"FarOnBothAxes", 900, 700, 1},
    {"FourOnBothAxes", 504, 396, 1},
    {"ThreeAcross", 503, 700, 0},
    {"ThreeDown", 900, 403, 0},
    {"SidewaysOnly", 1000, 400, 0},
    {"StraightDownOnly", 500, 0, 0},
    {"OriginIsFarFromReference", 0, 0, 1},
    // Coordinates are unsigned 16-bit and distances are cut to signed 16 bits: x = 65535 (a
    // cursor just left of a second monitor) is 65035 away, which reads as -501: not away.
    {"NegativeCoordinateWrapsNear", 65535, 700, 0},
    // 32768 away reads as -32768, 32767 away stays far.
    {"DistanceOf32768ReadsNegative", 33268, 700, 0},
    {"DistanceOf32767IsFar", 33267, 700, 1},
};

class SaverMoveTest : public SaverInputTest, public testing::WithParamInterface<MOVE_CASE> {};

TEST_P(SaverMoveTest, SeventhMoveDecides)
{
    const MOVE_CASE& c = GetParam();
    // The first six moves are ignored however far they go, so even the rows that close must post
    // nothing here.
    for (int i = 1; i <= 6; ++i) {
        Send(WM_MOUSEMOVE, 0, Point(c.x, c.y));
        ASSERT_EQ(0, TakePostedClose(m_hwnd)) << "move " << i;
    }
    Send(WM_MOUSEMOVE, 0, Point(c.x, c.y));
    EXPECT_EQ(c.closes, TakePostedClose(m_hwnd));
    EXPECT_EQ(7, g_mouseMoves);
}

INSTANTIATE_TEST_SUITE_P(Moves, SaverMoveTest, testing::ValuesIn(kMoveCases),
                         [](const testing::TestParamInfo<MOVE_CASE>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SaverInputTest, EveryFarMoveAfterTheSixthAsksAgain)
{
    int closes = 0;
    for (int i = 1; i <= 10; ++i) {
        Send(WM_MOUSEMOVE, 0, Point(10, 10));
        closes += TakePostedClose(m_hwnd);
    }
    // Moves 7, 8, 9 and 10 each post a close of their own; one request does not silence the next.
    EXPECT_EQ(4, closes);
}

TEST_F(SaverInputTest, MoveCounterWrapsToZero)
{
    // The counter has 16 bits, so the next move takes it from 65535 to 0. That is again below the
    // threshold, and a far move then posts nothing.
    g_mouseMoves = 65535;
    Send(WM_MOUSEMOVE, 0, Point(10, 10));
    EXPECT_EQ(0, g_mouseMoves);
    EXPECT_EQ(0, TakePostedClose(m_hwnd));
}

TEST_F(SaverInputTest, PreviewCountsNoMoves)
{
    g_mode = MODE_PREVIEW;
    for (int i = 0; i < 10; ++i)
        Send(WM_MOUSEMOVE, 0, Point(10, 10));
    // The counter itself must stay at 0, which shows that preview leaves before counting and does
    // not merely hold back the close.
    EXPECT_EQ(0, g_mouseMoves);
    EXPECT_EQ(0, TakePostedClose(m_hwnd));
}

TEST_F(SaverInputTest, SystemCommandsAreSwallowed)
{
    const WPARAM commands[] = {SC_CLOSE, SC_SCREENSAVE, SC_KEYMENU, SC_MINIMIZE, SC_MOVE,
                               SC_TASKLIST};
    for (int preview = 0; preview <= 1; ++preview) {
        g_mode = preview ? MODE_PREVIEW : MODE_SAVER;
        // Had SC_CLOSE gone on to DefWindowProcA, WM_CLOSE would have reached RecorderProc and
        // g_received would not be empty below.
        for (WPARAM command : commands) {
            SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << command);
            EXPECT_EQ(0, Send(WM_SYSCOMMAND, command, 0));
            EXPECT_EQ(0, TakePostedClose(m_hwnd));
        }
    }
    EXPECT_TRUE(g_received.empty());
    EXPECT_TRUE(IsWindow(m_hwnd));
}

TEST_F(SaverInputTest, RefusedCloseRestartsFromTheReferencePoint)
{
    // A verification already under way refuses at once, without a dialog.
    g_verifyDepth = 1;
    // The count and the cursor position are set to values that the refusal must change: 40 has to
    // become 0, and the cursor has to go from 20, 30 back to the reference point 500, 400.
    g_mouseMoves = 40;
    SetCursorPos(20, 30);
    EXPECT_EQ(0, Send(WM_CLOSE));
    EXPECT_TRUE(IsWindow(m_hwnd));
    EXPECT_EQ(0, g_mouseMoves);
    // The refused attempt must leave the depth as it found it, since the verification under way
    // still holds it.
    EXPECT_EQ(1, g_verifyDepth);
    POINT now;
    GetCursorPos(&now);
    EXPECT_EQ(500, now.x);
    EXPECT_EQ(400, now.y);

    // Six more moves pass before movement counts again.
    for (int i = 1; i <= 6; ++i)
        Send(WM_MOUSEMOVE, 0, Point(10, 10));
    EXPECT_EQ(0, TakePostedClose(m_hwnd));
    Send(WM_MOUSEMOVE, 0, Point(10, 10));
    EXPECT_EQ(1, TakePostedClose(m_hwnd));
}

TEST_F(SaverInputTest, PreviewCloseDestroysWithoutAsking)
{
    g_mode = MODE_PREVIEW;
    g_verifyDepth = 1;  // would refuse, were it asked
    g_mouseMoves = 5;
    EXPECT_EQ(0, Send(WM_CLOSE));
    EXPECT_FALSE(IsWindow(m_hwnd));
    // A refusal would have set the count to 0, so the unchanged 5 shows that the refusing path was
    // not taken.
    EXPECT_EQ(5, g_mouseMoves);
}

// Real saver windows, with the effect running.
class SaverWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_hInst = GetModuleHandleA(NULL);
        g_hwndSaver = NULL;
        g_hwndOwner = NULL;
        // The display counter outlives a single test, so its value is kept here for TearDown to
        // restore.
        m_cursorCount = CursorShowCount();
    }
    void TearDown() override
    {
        // The order matters. Destroying the saver window posts WM_QUIT, so the quit is taken out
        // only after both windows are gone; left behind, it would fail PumpFor in the next test.
        // The class is unregistered after its window too, because CreateSaverWindow fails when the
        // class name is already registered.
        if (g_hwndSaver != NULL && IsWindow(g_hwndSaver))
            DestroyWindow(g_hwndSaver);
        if (m_parent != NULL)
            DestroyWindow(m_parent);
        TakeQuit();
        UnregisterClassA(SAVER_CLASS_NAME, g_hInst);
        // Brings the counter back from either side, so a test that stopped halfway does not leave
        // the cursor hidden for the following ones.
        while (CursorShowCount() < m_cursorCount)
            ShowCursor(TRUE);
        while (CursorShowCount() > m_cursorCount)
            ShowCursor(FALSE);
    }
    HWND MakeParent(int width, int height)
    {
        // The size is that of the whole window, frame and caption included, so the client area is
        // smaller. The parent is kept in m_parent, which TearDown destroys.
        m_parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                   60, width, height, NULL, NULL, g_hInst, NULL);
        return m_parent;
    }
    // Lets the timer draw a few frames.
    void PumpFor(DWORD ms)
    {
        DWORD start = GetTickCount();
        // The unsigned difference stays right even when the tick count wraps past zero between the
        // two readings.
        while (GetTickCount() - start < ms) {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                // A fatal assertion leaves only PumpFor; the calling test carries on with its next
                // statement.
                ASSERT_NE(static_cast<UINT>(WM_QUIT), msg.message);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
    }
    int m_cursorCount = 0;
    HWND m_parent = NULL;
};

TEST_F(SaverWindowTest, PreviewChildFillsTheOwnersWindowRectangleFromItsClientOrigin)
{
    g_mode = MODE_PREVIEW;
    g_hwndOwner = MakeParent(152, 112);
    ASSERT_NE(nullptr, g_hwndOwner);
    // Returns 0 for success. The argument 1 goes with preview mode here, and 0 with full screen in
    // the tests below.
    ASSERT_EQ(0, CreateSaverWindow(1));
    ASSERT_NE(nullptr, g_hwndSaver);

    // The saver takes the owner's outer size, 152 by 112, but is placed at its client origin, so
    // it reaches beyond the client area on the right and at the bottom, where the parent clips it.
    EXPECT_EQ(152, g_screenWidth);
    EXPECT_EQ(112, g_screenHeight);
    EXPECT_EQ(0, g_windowX);
    EXPECT_EQ(0, g_windowY);
    EXPECT_EQ(152, g_frame.GetWidth());
    EXPECT_EQ(112, g_frame.GetHeight());
    EXPECT_EQ(g_hwndOwner, GetParent(g_hwndSaver));
    EXPECT_EQ(static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              GetWindowLongA(g_hwndSaver, GWL_STYLE));
    EXPECT_EQ(0, GetWindowLongA(g_hwndSaver, GWL_EXSTYLE));

    RECT child;
    GetWindowRect(g_hwndSaver, &child);
    POINT origin = {0, 0};
    ClientToScreen(g_hwndOwner, &origin);
    EXPECT_EQ(origin.x, child.left);
    EXPECT_EQ(origin.y, child.top);
    EXPECT_EQ(152, child.right - child.left);
    EXPECT_EQ(112, child.bottom - child.top);

    char title[64] = "";
    GetWindowTextA(g_hwndSaver, title, sizeof(title));
    EXPECT_STREQ("Screen Saver", title);
    WNDCLASSA wc = {};
    ASSERT_TRUE(GetClassInfoA(g_hInst, SAVER_CLASS_NAME, &wc));
    EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), wc.style);
    EXPECT_EQ(nullptr, wc.hIcon);
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), wc.hbrBackground);

    // The cursor is neither hidden nor recorded.
    EXPECT_EQ(m_cursorCount, CursorShowCount());
    // Runs some frames first, so the teardown below is tried on an effect that is in motion.
    PumpFor(300);

    // Gone with its parent: the effect stops and the message loop is told to end with 0.
    DestroyWindow(m_parent);
    // The window is gone, so TearDown must not destroy it a second time.
    m_parent = NULL;
    // Windows destroys children along with their parent, so the saver gets its WM_DESTROY without
    // any WM_CLOSE.
    EXPECT_FALSE(IsWindow(g_hwndSaver));
    EXPECT_EQ(0, g_frame.GetWidth());
    EXPECT_EQ(0, g_sprite.GetWidth());
    MSG msg;
    // Peeks directly where TakeQuit would do otherwise, because the exit code in wParam is wanted
    // as well.
    ASSERT_TRUE(PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
}

TEST_F(SaverWindowTest, FullScreenIsATopmostPopupOverThePrimaryDisplay)
{
    g_mode = MODE_SAVER;
    g_hwndOwner = GetDesktopWindow();
    // Set before the window is created, since creation records the cursor position as the
    // reference point that is checked below.
    SetCursorPos(321, 123);
    ASSERT_EQ(0, CreateSaverWindow(0));
    ASSERT_NE(nullptr, g_hwndSaver);

    HDC screen = GetDC(NULL);
    int width = GetDeviceCaps(screen, HORZRES);
    int height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(NULL, screen);
    EXPECT_EQ(width, g_screenWidth);
    EXPECT_EQ(height, g_screenHeight);
    EXPECT_EQ(width, g_frame.GetWidth());
    RECT rect;
    GetWindowRect(g_hwndSaver, &rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(width, rect.right);
    EXPECT_EQ(height, rect.bottom);
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              GetWindowLongA(g_hwndSaver, GWL_STYLE));
    EXPECT_TRUE(GetWindowLongA(g_hwndSaver, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(321, g_cursorPos.x);
    EXPECT_EQ(123, g_cursorPos.y);
    // Hiding lowers the display counter by exactly one; destroying the window must raise it by one
    // again, as checked after the pump.
    EXPECT_EQ(m_cursorCount - 1, CursorShowCount());

    PumpFor(200);
    DestroyWindow(g_hwndSaver);
    EXPECT_EQ(m_cursorCount, CursorShowCount());
    EXPECT_EQ(0, g_frame.GetWidth());
    EXPECT_EQ(1, TakeQuit());
}

TEST_F(SaverWindowTest, FullScreenIsOwnedByNoneAndOutlivesTheWindowInFront)
{
    g_mode = MODE_SAVER;
    // An ordinary window takes the place of the desktop as the one in front, so that there is
    // something that can be minimized.
    g_hwndOwner = MakeParent(300, 200);
    ASSERT_NE(nullptr, g_hwndOwner);
    ASSERT_EQ(0, CreateSaverWindow(0));
    EXPECT_EQ(nullptr, GetWindow(g_hwndSaver, GW_OWNER));

    // What an owner's minimizing sends its pop-ups, and the minimizing itself.
    SendMessageA(g_hwndSaver, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
    // If the saver were owned by this window, minimizing it would hide the saver too.
    ShowWindow(g_hwndOwner, SW_MINIMIZE);
    PumpFor(200);
    EXPECT_TRUE(IsWindowVisible(g_hwndSaver));
}

TEST_F(SaverWindowTest, PreviewOfNoWindowFails)
{
    g_mode = MODE_PREVIEW;
    // A number that is not expected to be a window, as a mistyped handle on the command line would
    // be. Creation must fail with 1 before the effect allocates its frame, hence the width of 0.
    g_hwndOwner = reinterpret_cast<HWND>(static_cast<UINT_PTR>(1234));
    EXPECT_EQ(1, CreateSaverWindow(1));
    EXPECT_EQ(nullptr, g_hwndSaver);
    EXPECT_EQ(0, g_frame.GetWidth());
}

// What the foreground window falls back to when nothing else is in front.
TEST_F(SaverWindowTest, PreviewOfTheDesktopFails)
{
    g_mode = MODE_PREVIEW;
    for (HWND desktop : {GetDesktopWindow(), GetShellWindow()}) {
        if (desktop == NULL)
            continue;
        g_hwndOwner = desktop;
        EXPECT_EQ(1, CreateSaverWindow(1));
        EXPECT_EQ(nullptr, g_hwndSaver);
        EXPECT_EQ(0, g_frame.GetWidth());
        EXPECT_EQ(nullptr, FindWindowExA(desktop, NULL, SAVER_CLASS_NAME, NULL));
    }
}

TEST_F(SaverWindowTest, ClassAlreadyTakenFails)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = g_hInst;
    wc.lpszClassName = SAVER_CLASS_NAME;
    // A class name can be registered only once per module, so the saver's own registration must
    // now fail. The parent below is valid, which leaves the class as the only cause. TearDown
    // removes this registration, as it uses the same name and instance.
    ASSERT_NE(0, RegisterClassA(&wc));
    g_mode = MODE_PREVIEW;
    g_hwndOwner = MakeParent(152, 112);
    EXPECT_EQ(1, CreateSaverWindow(1));
    EXPECT_EQ(nullptr, g_hwndSaver);
}

}  // namespace
