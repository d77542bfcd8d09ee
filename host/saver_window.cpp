// The window the stars are shown in: a full-screen topmost pop-up of its own over the primary
// monitor that closes on input, with the other monitors covered while it runs, or a child of the
// display settings' preview area that ignores input.
#include <windows.h>

#include <cstdlib>

#include "effect/drawing_area.h"
#include "effect/frame_cycle.h"
#include "host/command_line.h"
#include "host/host.h"

HWND g_hwndSaver;
short g_windowX, g_windowY;
UINT_PTR g_timerId;
POINT g_cursorPos;
unsigned short g_mouseMoves;

// The first mouse-move messages come from the window appearing and from the hand settling on
// the mouse, not from someone who wants the saver gone.
static const unsigned short IGNORED_MOUSE_MOVES = 6;
// A cursor this close to where it started, on either axis, has not really moved.
static const short MOUSE_SLACK = 3;

static const UINT FRAME_PERIOD_MS = 5;

static int IsPreview()
{
    return g_mode == MODE_PREVIEW;
}

static int RegisterSaverClass()
{
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SaverWndProc;
    wc.hInstance = g_hInst;
    // The resources hold no icon of this number, so the class has none.
    wc.hIcon = LoadIconA(g_hInst, MAKEINTRESOURCEA(32512));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = SAVER_CLASS_NAME;
    return RegisterClassA(&wc) != 0;
}

// The window and the frame share one 16-bit size, so they always match.
static void TakePreviewArea()
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(g_hwndOwner, &rect);
    g_windowX = 0;
    g_windowY = 0;
    g_screenWidth = static_cast<short>(rect.right - rect.left);
    g_screenHeight = static_cast<short>(rect.bottom - rect.top);
}

static void TakePrimaryScreen()
{
    g_windowX = 0;
    g_windowY = 0;
    HDC screen = GetDC(NULL);
    g_screenWidth = static_cast<short>(GetDeviceCaps(screen, HORZRES));
    g_screenHeight = static_cast<short>(GetDeviceCaps(screen, VERTRES));
    ReleaseDC(NULL, screen);
}

// The desktop is what is in front when nothing else is; a child of it would be a screen-sized
// saver window that takes no input and that nobody can close.
static int IsDesktop(HWND hwnd)
{
    return hwnd == GetDesktopWindow() || hwnd == GetShellWindow();
}

int CreateSaverWindow(int preview)
{
    if (!RegisterSaverClass())
        return 1;
    if (preview && IsDesktop(g_hwndOwner))
        return 1;

    DWORD exStyle = 0;
    DWORD style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    HWND parent = g_hwndOwner;
    if (preview) {
        TakePreviewArea();
        style |= WS_CHILD;
    } else {
        TakePrimaryScreen();
        exStyle = WS_EX_TOPMOST;
        style |= WS_POPUP;
        // Owned by whatever was in front, the saver would be hidden along with its owner's
        // pop-ups when that program minimizes itself, leaving the desktop open.
        parent = NULL;
    }
    g_hwndSaver = CreateWindowExA(exStyle, SAVER_CLASS_NAME, "Screen Saver", style, g_windowX,
                                  g_windowY, g_screenWidth, g_screenHeight, parent, NULL, g_hInst,
                                  NULL);
    if (g_hwndSaver == NULL)
        return 1;
    if (!preview)
        CoverOtherMonitors();
    return 0;
}

static void OnCreate(HWND hwnd)
{
    g_hwndSaver = hwnd;
    StartEffect();
    g_timerId = SetTimer(hwnd, 0, FRAME_PERIOD_MS, NULL);
    if (!IsPreview()) {
        GetCursorPos(&g_cursorPos);
        ShowCursor(FALSE);
    }
}

static void OnDestroy(HWND hwnd)
{
    if (!IsPreview())
        UncoverMonitors();
    KillTimer(hwnd, g_timerId);
    ShowCursor(TRUE);
    StopEffect();
    PostQuitMessage(0);
}

static void OnClose(HWND hwnd)
{
    if (IsPreview()) {
        DestroyWindow(hwnd);
        return;
    }
    if (VerifyPassword(g_hwndSaver) != 0) {
        // Refused: the user starts over from where the saver began.
        SetCursorPos(g_cursorPos.x, g_cursorPos.y);
        g_mouseMoves = 0;
        return;
    }
    DestroyWindow(hwnd);
}

static void EraseBackground(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hwnd, dc);
}

static void DrawNextFrame()
{
    HDC dc = GetDC(g_hwndSaver);
    RenderFrame(dc);
    ReleaseDC(g_hwndSaver, dc);
}

// Posted, never handled in place, so each request takes its turn through the password check.
void RequestSaverClose()
{
    PostMessageA(g_hwndSaver, WM_CLOSE, 0, 0);
}

// Distances are taken to 16 bits, as the message carries its coordinates.
static short AxisDistance(LONG reference, LONG position)
{
    return static_cast<short>(std::abs(reference - position));
}

int MovedAwayTo(LONG x, LONG y)
{
    ++g_mouseMoves;
    if (g_mouseMoves <= IGNORED_MOUSE_MOVES)
        return 0;
    if (AxisDistance(g_cursorPos.x, x) <= MOUSE_SLACK)
        return 0;
    if (AxisDistance(g_cursorPos.y, y) <= MOUSE_SLACK)
        return 0;
    return 1;
}

// The window stands at the screen's origin, so its client coordinates are screen coordinates.
static int MovedAway(LPARAM lParam)
{
    return MovedAwayTo(static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam)));
}

LRESULT CALLBACK SaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hwnd);
        break;
    case WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // Not even the system's own screen-saver or close commands get through.
        return 0;
    case WM_CLOSE:
        OnClose(hwnd);
        return 0;
    case WM_ERASEBKGND:
        EraseBackground(hwnd);
        break;
    case WM_TIMER:
        DrawNextFrame();
        break;
    case WM_DISPLAYCHANGE:
        // The saver window keeps its size; the monitors around it may have come, gone or moved.
        if (!IsPreview())
            CoverMonitorsAgain();
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (!IsPreview()) {
            RequestSaverClose();
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (!IsPreview() && MovedAway(lParam)) {
            RequestSaverClose();
            return 0;
        }
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
