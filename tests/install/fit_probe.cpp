// fit-probe: whether every text of the setup's window fits its control, measured in the control's
// own font as Windows (or Wine) draws it. Prints one line per visible control with text,
//   fits|CUT <class> "<text>" needs WxH has WxH
// (check boxes with [x] or [ ] after the class), or `shows <class> "<text>"` for a field or a list,
// and exits with 1 when a text is cut, 2 when no setup window is up. `fit-probe uncheck` clears the
// check boxes first; `fit-probe click ID` then clicks the button of that control id (Next, Install,
// Finish and OK are 1, Cancel is 2; a message box's Retry is 4). The tree of components is
// another process's: its items are read and measured through memory given in that process.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct CONTROL {
    HWND window;
    std::wstring kind;
};

int g_cut;
int g_uncheck;

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

BOOL CALLBACK Collect(HWND window, LPARAM list)
{
    wchar_t kind[64];
    GetClassNameW(window, kind, 64);
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<CONTROL>*>(list)->push_back({window, kind});
    return TRUE;
}

BOOL CALLBACK FindSetup(HWND window, LPARAM found)
{
    wchar_t kind[64];
    GetClassNameW(window, kind, 64);
    if (IsWindowVisible(window) && lstrcmpW(kind, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The size `text` takes in the control's font: on one line, or broken at words into `width`.
SIZE Measure(HWND control, const std::wstring& text, int width, UINT flags)
{
    HDC dc = GetDC(control);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT r = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &r, flags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    SIZE size = {r.right - r.left, r.bottom - r.top};
    return size;
}

void Report(const CONTROL& c, const std::wstring& text, SIZE need, SIZE have, const char* state = "")
{
    int cut = need.cx > have.cx || need.cy > have.cy;
    g_cut |= cut;
    printf("%s %s%s \"%s\" needs %ldx%ld has %ldx%ld\n", cut ? "CUT" : "fits",
           Utf8(c.kind).c_str(), state, Utf8(text).c_str(), need.cx, need.cy, have.cx, have.cy);
}

void CheckText(const CONTROL& c)
{
    wchar_t buffer[4096] = L"";
    if (c.kind == L"ComboBox") {
        LRESULT chosen = SendMessageW(c.window, CB_GETCURSEL, 0, 0);
        if (chosen != CB_ERR && SendMessageW(c.window, CB_GETLBTEXTLEN, chosen, 0) < 4096)
            SendMessageW(c.window, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(buffer));
    } else if (c.kind == L"Edit") {
        // A field keeps its text itself, which GetWindowText does not ask another process for.
        SendMessageW(c.window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    } else {
        GetWindowTextW(c.window, buffer, 4096);
    }
    std::wstring text = buffer;
    if (text.empty())
        return;
    RECT client;
    GetClientRect(c.window, &client);
    LONG style = GetWindowLongW(c.window, GWL_STYLE);
    SIZE have = {client.right, client.bottom};
    if (c.kind == L"Button") {
        LONG type = style & BS_TYPEMASK;
        if (type == BS_GROUPBOX)
            return;
        int box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                  type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
        // A push button's frame, or a check box and its gap, take from the width.
        have.cx -= box ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 2 * GetSystemMetrics(SM_CXEDGE) + 4;
        int multiline = style & BS_MULTILINE;
        const char* state = "";
        if (box) {
            state = SendMessageW(c.window, BM_GETCHECK, 0, 0) == BST_CHECKED ? " [x]" : " [ ]";
            if (g_uncheck)
                SendMessageW(c.window, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        Report(c, text, Measure(c.window, text, have.cx, multiline ? DT_WORDBREAK : DT_SINGLELINE),
               have, state);
    } else if (c.kind == L"Edit" || c.kind == L"ComboBox") {
        // A field's text scrolls, and a list shows its choice: what they show, not whether it fits.
        printf("shows %s \"%s\"\n", Utf8(c.kind).c_str(), Utf8(text).c_str());
    } else if (c.kind == L"Static") {
        LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP)
            return;
        UINT flags = (type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK) | DT_EXPANDTABS |
                     ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        Report(c, text, Measure(c.window, text, have.cx, flags), have);
    }
}

// The items of another process's tree: each one's text, and whether its text rectangle lies within
// the tree's client area.
void CheckTree(const CONTROL& c)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(c.window, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) {
        printf("CUT tree: cannot open its process\n");
        g_cut = 1;
        return;
    }
    const SIZE_T bytes = 4096;
    char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
    RECT client;
    GetClientRect(c.window, &client);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(c.window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item) {
        TVITEMW query = {};
        query.mask = TVIF_TEXT | TVIF_HANDLE;
        query.hItem = item;
        query.pszText = reinterpret_cast<wchar_t*>(remote + 1024);
        query.cchTextMax = 1000;
        WriteProcessMemory(process, remote, &query, sizeof query, nullptr);
        SendMessageW(c.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote));
        wchar_t text[1000] = {};
        ReadProcessMemory(process, remote + 1024, text, sizeof text - 2, nullptr);
        // TVM_GETITEMRECT takes the item in the rectangle it fills.
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        RECT r;
        SendMessageW(c.window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(process, remote, &r, sizeof r, nullptr);
        SIZE need = {r.right, r.bottom};
        SIZE have = {client.right, client.bottom};
        Report(c, text, need, have);
        item = reinterpret_cast<HTREEITEM>(SendMessageW(c.window, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE,
                                                        reinterpret_cast<LPARAM>(item)));
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

}  // namespace

int main(int argc, char** argv)
{
    int click = 0;
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpA(argv[i], "uncheck") == 0)
            g_uncheck = 1;
        else if (lstrcmpA(argv[i], "click") == 0 && i + 1 < argc)
            click = atoi(argv[++i]);
    }
    HWND setup = nullptr;
    EnumWindows(FindSetup, reinterpret_cast<LPARAM>(&setup));
    if (!setup) {
        printf("no setup window\n");
        return 2;
    }
    wchar_t title[512];
    GetWindowTextW(setup, title, 512);
    printf("window \"%s\"\n", Utf8(title).c_str());
    std::vector<CONTROL> controls;
    EnumChildWindows(setup, Collect, reinterpret_cast<LPARAM>(&controls));
    for (const CONTROL& c : controls) {
        if (c.kind == L"SysTreeView32")
            CheckTree(c);
        else
            CheckText(c);
    }
    if (click) {
        HWND button = GetDlgItem(setup, click);
        if (!button || !PostMessageW(button, BM_CLICK, 0, 0)) {
            printf("no button %d\n", click);
            return 2;
        }
    }
    return g_cut;
}
