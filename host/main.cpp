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

static int RunMessageLoop()
{
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

static int RunSaverWindow(int preview)
{
    if (CreateSaverWindow(preview) != 0) {
        MessageBoxA(NULL, CREATE_FAILED_TEXT, CREATE_FAILED_CAPTION, MB_OK | MB_SETFOREGROUND);
        return 0;
    }
    return RunMessageLoop();
}

// The run-time's start-up takes any byte of 0x80 or more in an unquoted program path for a blank,
// so the text it passes for a path with Japanese folder names begins inside the path; the
// arguments are therefore taken from the whole command line here.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    g_hInst = hInstance;
    // A running full-screen saver is a top-level window of our class; a preview child is not.
    if (FindWindowA(SAVER_CLASS_NAME, NULL) != NULL)
        return 0;

    WINDOW_HANDLE owner;
    int failed = ParseCommandLine(SkipProgramPath(GetCommandLineA()), &owner, &g_mode);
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
        return RunSaverWindow(0);
    case MODE_PASSWORD:
        ChangePassword(g_hwndOwner);
        return 0;
    }
    return 0;
}
