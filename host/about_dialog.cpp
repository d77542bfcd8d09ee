// The about box: the product's name and version in the caption, OK, and a button that opens the
// product's web page. The saver has no settings to show.
#include <windows.h>
#include <shellapi.h>

#include "host/host.h"
#include "resources/resource.h"

static const char PRODUCT_PAGE[] = "https://kova.example.org/";

static void OpenProductPage()
{
    // Whatever the shell makes of it, the dialog stays as it was.
    ShellExecuteA(NULL, "open", PRODUCT_PAGE, NULL, NULL, SW_SHOWNORMAL);
}

INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        EndDialog(hwnd, 1);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            EndDialog(hwnd, 1);
            return TRUE;
        case IDC_LATEST_INFO:
            OpenProductPage();
            return FALSE;
        }
        return FALSE;
    }
    return FALSE;
}
