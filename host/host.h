// What the parts of the Windows program share: the start-up state, the saver window, the
// password calls and the about box.
#ifndef KOVA_HOST_HOST_H
#define KOVA_HOST_HOST_H

#include <windows.h>

// Start-up (main.cpp).
extern HINSTANCE g_hInst;  // this module, for the window class, the window and the dialog
extern short g_mode;       // MODE_ABOUT, MODE_PREVIEW, MODE_SAVER or MODE_PASSWORD
extern HWND g_hwndOwner;   // the window from the command line, or the foreground window;
                           // parent of the preview, never the owner of the full-screen window

// Saver window (saver_window.cpp).
const char SAVER_CLASS_NAME[] = "KOVA.vnt";
extern HWND g_hwndSaver;             // the one saver window, full-screen or preview child
extern short g_windowX, g_windowY;   // its position, always the parent's origin
extern UINT_PTR g_timerId;           // what SetTimer returned for the frame timer
extern POINT g_cursorPos;            // where the cursor stood when the full-screen saver began
extern unsigned short g_mouseMoves;  // mouse-move messages since the start or the last refusal

// Returns 0 when the window exists, 1 when the class or the window could not be made.
int CreateSaverWindow(int preview);
LRESULT CALLBACK SaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts the full-screen saver a request to close, which the password check may refuse.
void RequestSaverClose();
// Counts one mouse-move message with the cursor at (x, y) on the screen; 1 when it is a clear
// move away from where the saver began.
int MovedAwayTo(LONG x, LONG y);

// Covers of the other monitors (monitor_covers.cpp), while the full-screen saver runs. Their own
// class, so that a running saver is still told by its window alone.
const char COVER_CLASS_NAME[] = "KOVA.cover";
void CoverOtherMonitors();
void UncoverMonitors();
void CoverMonitorsAgain();

// Password (password.cpp).
extern int g_verifyDepth;  // verifications under way; a second one is refused while a dialog is up

// Returns 0 when the saver may close, 1 when it must go on.
int VerifyPassword(HWND hwnd);
void ChangePassword(HWND hwndOwner);

// About box (about_dialog.cpp).
INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
