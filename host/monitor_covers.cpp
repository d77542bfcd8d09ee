// Black windows over every monitor but the primary, which the saver window itself covers, for as
// long as the full-screen saver runs: what the other monitors showed stays hidden, and input over
// them ends the saver as input over the saver window does.
#include <windows.h>

#include "host/host.h"

// More monitors than this are left as they are; a monitor that cannot be covered never stops the
// saver either.
static const int MAX_COVERS = 32;

static HWND g_covers[MAX_COVERS];
static int g_coverCount;

// While a verification is under way the saver window is disabled behind its dialog or message
// box; the covers go quiet with it, so the cursor is not pulled back under the user's hand.
static int Verifying()
{
    return g_verifyDepth != 0;
}

static LRESULT CALLBACK CoverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        // The keyboard stays with the saver window whichever monitor is clicked.
        return MA_NOACTIVATE;
    case WM_SYSCOMMAND:
    case WM_CLOSE:
        // A cover goes only with the saver.
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (!Verifying())
            RequestSaverClose();
        return 0;
    case WM_MOUSEMOVE: {
        if (Verifying())
            return 0;
        // The saver's rule measures from where it began in screen coordinates, which on a cover
        // are not its client coordinates.
        RECT rect;
        GetWindowRect(hwnd, &rect);
        LONG x = rect.left + static_cast<short>(LOWORD(lParam));
        LONG y = rect.top + static_cast<short>(HIWORD(lParam));
        if (MovedAwayTo(x, y))
            RequestSaverClose();
        return 0;
    }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static void RegisterCoverClass()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CoverWndProc;
    wc.hInstance = g_hInst;
    // No cursor of its own: it is hidden over every window while the saver runs.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = COVER_CLASS_NAME;
    // Already registered by an earlier saver window of this process is as good; a class that
    // cannot be had shows as covers that cannot be created.
    RegisterClassA(&wc);
}

// Shown without taking the activation, and placed right behind the saver window, which stays the
// front window with the keyboard.
static void CoverMonitor(const RECT& rect)
{
    if (g_coverCount == MAX_COVERS)
        return;
    HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                 COVER_CLASS_NAME, "", WS_POPUP, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, NULL, NULL,
                                 g_hInst, NULL);
    if (cover == NULL)
        return;
    g_covers[g_coverCount++] = cover;
    SetWindowPos(cover, g_hwndSaver, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

static BOOL CALLBACK CoverIfNotPrimary(HMONITOR monitor, HDC, LPRECT, LPARAM)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoA(monitor, &info) && !(info.dwFlags & MONITORINFOF_PRIMARY))
        CoverMonitor(info.rcMonitor);
    return TRUE;
}

void CoverOtherMonitors()
{
    RegisterCoverClass();
    EnumDisplayMonitors(NULL, NULL, CoverIfNotPrimary, 0);
}

void UncoverMonitors()
{
    while (g_coverCount > 0)
        DestroyWindow(g_covers[--g_coverCount]);
}

void CoverMonitorsAgain()
{
    UncoverMonitors();
    CoverOtherMonitors();
}
