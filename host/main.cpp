// The program's entry: one screen-saver mode per run, chosen by the command line.
#include <windows.h>
#include <commctrl.h>

#include "host/command_line.h"
#include "host/host.h"
#include "resources/resource.h"

HINSTANCE g_hInst;
short g_mode;
HWND g_hwndOwner;

// "ウィンドウが作成できません" (the window cannot be created), code page 932.
static const char CREATE_FAILED_TEXT[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1";
// "初期化エラー" (initialisation error), code page 932.
static const char CREATE_FAILED_CAPTION[] = "\x8f\x89\x8a\xfa\x89\xbb\x83\x47\x83\x89\x81\x5b";

WINDOW_HANDLE ForegroundWindowHandle()
{
    return reinterpret_cast<WINDOW_HANDLE>(GetForegroundWindow());
}

// Savers started at the same moment all pass the window search before any window is made; the
// first full-screen start to create this holds it until it ends, and every later one ends at once.
static const char SAVER_MUTEX_NAME[] = "KOVA.vnt full screen";

// How often a preview looks whether its window is still there.
static const DWORD PREVIEW_CHECK_MS = 250;

static int RunMessageLoop()
{
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// When the program that holds the preview area dies, the system takes the area's windows, the
// saver's child among them, without a message to this thread: the loop also wakes now and then
// and ends once the window is gone.
static int RunPreviewLoop()
{
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!IsWindow(g_hwndSaver))
            return 0;
        MsgWaitForMultipleObjects(0, NULL, FALSE, PREVIEW_CHECK_MS, QS_ALLINPUT);
    }
}

static int RunSaverWindow(int preview)
{
    if (CreateSaverWindow(preview) != 0) {
        MessageBoxA(NULL, CREATE_FAILED_TEXT, CREATE_FAILED_CAPTION, MB_OK | MB_SETFOREGROUND);
        return 0;
    }
    return preview ? RunPreviewLoop() : RunMessageLoop();
}

// The handle is left open: it goes with the process, whichever way that ends.
static int AnotherSaverStarted()
{
    HANDLE mutex = CreateMutexA(NULL, FALSE, SAVER_MUTEX_NAME);
    return mutex != NULL && GetLastError() == ERROR_ALREADY_EXISTS;
}

// A path longer than this is left to the first-word rule.
static char g_moduleName[32768];

static const char* ModuleFileName()
{
    DWORD length = GetModuleFileNameA(NULL, g_moduleName, sizeof(g_moduleName));
    if (length == 0 || length >= sizeof(g_moduleName))
        return "";
    return g_moduleName;
}

// The run-time's start-up takes any byte of 0x80 or more in an unquoted program path for a blank,
// and any blank for the path's end, so the text it passes for a path with Japanese or blank-holding
// folder names begins inside the path; the arguments are therefore taken from the whole command
// line here, after the module's own name.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    g_hInst = hInstance;
    // A running full-screen saver is a top-level window of our class; a preview child is not.
    if (FindWindowA(SAVER_CLASS_NAME, NULL) != NULL)
        return 0;

    WINDOW_HANDLE owner;
    int failed = ParseCommandLine(SkipProgramPath(GetCommandLineA(), ModuleFileName()), &owner,
                                  &g_mode);
    g_hwndOwner = reinterpret_cast<HWND>(owner);
    if (failed)
        return 0;

    switch (g_mode) {
    case MODE_ABOUT:
        InitCommonControls();
        DialogBoxParamA(g_hInst, MAKEINTRESOURCEA(IDD_ABOUT), NULL, AboutDlgProc, 0);
        return 0;
    case MODE_PREVIEW:
        return RunSaverWindow(1);
    case MODE_SAVER:
        if (AnotherSaverStarted())
            return 0;
        return RunSaverWindow(0);
    case MODE_PASSWORD:
        ChangePassword(g_hwndOwner);
        return 0;
    }
    return 0;
}
