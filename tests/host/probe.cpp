// kova-probe: what the end-to-end tests ask Windows about while kova.scr runs, printed as JSON
// (texts in UTF-8). Run under the same Wine prefix as the saver.
//   cursor | set-cursor X Y | cursor-info | foreground | desktop-in-front | system-directory |
//   monitors | display-mode W H (0 0: back to the registry's mode)
//   find CLASS | window HWND | children HWND | top-level
//   post HWND MESSAGE WPARAM LPARAM | close-box HWND | key-up VK
//   create-process HEX [PROGRAM_HEX]: starts the command line whose ANSI bytes HEX spells, exactly
//     as given (with the program file named apart, if PROGRAM_HEX spells one), and ends with its
//     exit code once it has ended
//   hold-window TITLE: a window of this program in front, until it is closed
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Windows keeps window handles within 32 significant bits, so the cut to unsigned long loses
// nothing and the number can be handed back to HandleArgument.
static unsigned long HandleNumber(HWND hwnd)
{
    return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd));
}

// Base 0 takes the decimal form this program prints as well as 0x hexadecimal. Text that is no
// number gives 0, the null handle.
static HWND HandleArgument(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(text, nullptr, 0)));
}

static std::string Utf8(const wchar_t* text)
{
    // The length -1 makes the count include the terminating zero, so this first call returns the
    // text's size plus one.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 means the conversion failed and 1 means only the terminator; both give an empty string.
    if (size <= 1)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    // Drops the terminator that the second call wrote, which would otherwise count as a character
    // of the string.
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

static std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fall
    // into the control character branch; they are copied as they are.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

static std::string WindowJson(HWND hwnd)
{
    wchar_t className[256] = L"";
    wchar_t title[512] = L"";
    GetClassNameW(hwnd, className, 256);
    // Never sends a message, so a window whose thread is busy cannot hang the probe.
    InternalGetWindowText(hwnd, title, 512);
    // The rectangles, the point and the process id start at zero, so a call that fails leaves
    // zeros in the output and not leftover stack contents.
    RECT rect = {0, 0, 0, 0};
    RECT client = {0, 0, 0, 0};
    GetWindowRect(hwnd, &rect);
    GetClientRect(hwnd, &client);
    // A client rectangle starts at 0, 0 in its own coordinates, so its place on the screen has to
    // be found by mapping this point.
    POINT clientOrigin = {0, 0};
    ClientToScreen(hwnd, &clientOrigin);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char buffer[1024];
    // "rect" holds left, top, right and bottom, while "client" holds the screen position followed
    // by width and height. "parent" comes from GetAncestor, which gives the desktop for a
    // top-level window and does not mix in the owner as GetParent does; the owner is reported
    // apart.
    std::snprintf(buffer, sizeof(buffer),
                  "{\"hwnd\": %lu, \"class\": %s, \"title\": %s, \"rect\": [%ld, %ld, %ld, %ld], "
                  "\"client\": [%ld, %ld, %ld, %ld], \"style\": %lu, \"exstyle\": %lu, "
                  "\"parent\": %lu, \"owner\": %lu, \"desktop\": %lu, \"visible\": %d, "
                  "\"id\": %ld, \"pid\": %lu}",
                  HandleNumber(hwnd), Quoted(Utf8(className)).c_str(), Quoted(Utf8(title)).c_str(),
                  rect.left, rect.top, rect.right, rect.bottom, clientOrigin.x, clientOrigin.y,
                  client.right, client.bottom,
                  static_cast<unsigned long>(GetWindowLongA(hwnd, GWL_STYLE)),
                  static_cast<unsigned long>(GetWindowLongA(hwnd, GWL_EXSTYLE)),
                  HandleNumber(GetAncestor(hwnd, GA_PARENT)),
                  HandleNumber(GetWindow(hwnd, GW_OWNER)), HandleNumber(GetDesktopWindow()),
                  IsWindowVisible(hwnd) ? 1 : 0, static_cast<long>(GetDlgCtrlID(hwnd)),
                  static_cast<unsigned long>(pid));
    return buffer;
}

// The separator goes before each entry but the first, so an empty list prints as [] and stays
// valid JSON.
static void PrintList(const std::vector<HWND>& windows)
{
    std::printf("[");
    for (size_t i = 0; i < windows.size(); ++i)
        std::printf("%s%s", i ? ",\n " : "", WindowJson(windows[i]).c_str());
    std::printf("]\n");
}

// Two hexadecimal digits per byte, so code page 932 bytes reach CreateProcessA untouched by
// whatever the command line of the probe itself goes through.
static int DecodeHex(const char* hex, std::string* bytes)
{
    size_t length = std::strlen(hex);
    // Two digits make a byte, so an odd count cannot be split and is refused before anything is
    // stored.
    if (length % 2 != 0)
        return 0;
    for (size_t i = 0; i < length; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end = nullptr;
        unsigned long byte = std::strtoul(pair, &end, 16);
        // In a pair such as "4g" the conversion stops at the g, so end does not reach the
        // terminator. A zero byte is refused because it would cut the command line short.
        if (*end != '\0' || byte == 0)
            return 0;
        bytes->push_back(static_cast<char>(byte));
    }
    return 1;
}

static int CreateProcessFromHex(const char* hex, const char* programHex)
{
    std::string line;
    std::string program;
    if (!DecodeHex(hex, &line) || (programHex != nullptr && !DecodeHex(programHex, &program)))
        return 2;
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(programHex ? program.c_str() : NULL, writable.data(), NULL, NULL, FALSE, 0,
                        NULL, NULL, &startup, &process)) {
        std::printf("{\"error\": %lu}\n", static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    std::printf("{\"pid\": %lu}\n", static_cast<unsigned long>(process.dwProcessId));
    std::fflush(stdout);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 2;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

// The default handling of WM_CLOSE destroys the window; the quit message posted on its destruction
// is what ends the loop in HoldWindow.
static LRESULT CALLBACK HeldWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static int HoldWindow(const char* title)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HeldWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "KovaProbeWindow";
    if (!RegisterClassA(&wc))
        return 2;
    HWND hwnd = CreateWindowExA(0, "KovaProbeWindow", title,
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300, 200, NULL, NULL,
                                wc.hInstance, NULL);
    if (hwnd == NULL)
        return 2;
    SetForegroundWindow(hwnd);
    std::printf("%s\n", WindowJson(hwnd).c_str());
    // Must come before the loop, which runs until the window is closed: the caller needs the
    // handle while the window is still up.
    std::fflush(stdout);
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error, so testing for more than 0 leaves the
    // loop in both cases.
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// The last parameter carries the address of an int in main that counts the monitors printed so
// far. It is 0 at the first call, so no separator goes before the first entry.
static BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM count)
{
    MONITORINFO info = {};
    // Windows reads the size to know which structure it was given, and the call fails without it.
    info.cbSize = sizeof(info);
    GetMonitorInfoA(monitor, &info);
    const RECT& r = info.rcMonitor;
    std::printf("%s{\"rect\": [%ld, %ld, %ld, %ld], \"primary\": %d}",
                (*reinterpret_cast<int*>(count))++ ? ",\n " : "", r.left, r.top, r.right, r.bottom,
                (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
    return TRUE;
}

static BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    // TRUE asks for the next window; FALSE would end the enumeration early.
    return TRUE;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string command = argv[1];
    if (command == "cursor") {
        POINT p = {0, 0};
        GetCursorPos(&p);
        std::printf("{\"x\": %ld, \"y\": %ld}\n", p.x, p.y);
    } else if (command == "set-cursor" && argc == 4) {
        std::printf("{\"ok\": %d}\n", SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3])) ? 1 : 0);
    } else if (command == "cursor-info") {
        CURSORINFO info = {};
        info.cbSize = sizeof(info);
        BOOL ok = GetCursorInfo(&info);
        std::printf("{\"ok\": %d, \"showing\": %d, \"flags\": %lu}\n", ok ? 1 : 0,
                    (info.flags & CURSOR_SHOWING) ? 1 : 0, static_cast<unsigned long>(info.flags));
    } else if (command == "foreground") {
        std::printf("{\"hwnd\": %lu, \"desktop\": %lu}\n", HandleNumber(GetForegroundWindow()),
                    HandleNumber(GetDesktopWindow()));
    } else if (command == "desktop-in-front") {
        // What is in front once every window is closed. Wine makes the change a moment later.
        SetForegroundWindow(GetDesktopWindow());
        for (int wait = 0; wait < 40 && GetForegroundWindow() != GetDesktopWindow(); ++wait)
            Sleep(50);
        std::printf("{\"hwnd\": %lu, \"desktop\": %lu}\n", HandleNumber(GetForegroundWindow()),
                    HandleNumber(GetDesktopWindow()));
    } else if (command == "system-directory") {
        char path[MAX_PATH] = "";
        GetSystemDirectoryA(path, MAX_PATH);
        std::printf("{\"path\": %s}\n", Quoted(path).c_str());
    } else if (command == "monitors") {
        int count = 0;
        std::printf("[");
        EnumDisplayMonitors(NULL, NULL, PrintMonitor, reinterpret_cast<LPARAM>(&count));
        std::printf("]\n");
    } else if (command == "display-mode" && argc == 4) {
        DEVMODEA mode = {};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[2]));
        mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[3]));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        LONG result = mode.dmPelsWidth ? ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN)
                                       : ChangeDisplaySettingsA(NULL, 0);
        std::printf("{\"result\": %ld}\n", result);
    } else if (command == "find" && argc == 3) {
        HWND hwnd = FindWindowA(argv[2], NULL);
        std::printf("%s\n", hwnd ? WindowJson(hwnd).c_str() : "null");
    } else if (command == "window" && argc == 3) {
        HWND hwnd = HandleArgument(argv[2]);
        std::printf("%s\n", IsWindow(hwnd) ? WindowJson(hwnd).c_str() : "null");
    } else if (command == "children" && argc == 3) {
        std::vector<HWND> windows;
        for (HWND child = GetWindow(HandleArgument(argv[2]), GW_CHILD); child != NULL;
             child = GetWindow(child, GW_HWNDNEXT))
            windows.push_back(child);
        PrintList(windows);
    } else if (command == "top-level") {
        std::vector<HWND> windows;
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
        PrintList(windows);
    } else if (command == "post" && argc == 6) {
        BOOL ok = PostMessageA(HandleArgument(argv[2]), std::strtoul(argv[3], nullptr, 0),
                               std::strtoul(argv[4], nullptr, 0), std::strtol(argv[5], nullptr, 0));
        std::printf("{\"ok\": %d}\n", ok ? 1 : 0);
    } else if (command == "close-box" && argc == 3) {
        // The close button is the last one at the right end of the caption, which lies right
        // above the client area.
        HWND hwnd = HandleArgument(argv[2]);
        RECT client = {0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        POINT origin = {0, 0};
        ClientToScreen(hwnd, &origin);
        int x = origin.x + client.right - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
        int y = origin.y - GetSystemMetrics(SM_CYCAPTION) / 2;
        std::printf("{\"x\": %d, \"y\": %d}\n", x, y);
    } else if (command == "key-up" && argc == 3) {
        // A release with no press before it: X drops those, so it is injected here instead.
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(std::strtoul(argv[2], nullptr, 0));
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        std::printf("{\"sent\": %u}\n", SendInput(1, &input, sizeof(input)));
    } else if (command == "create-process" && (argc == 3 || argc == 4)) {
        return CreateProcessFromHex(argv[2], argc == 4 ? argv[3] : nullptr);
    } else if (command == "hold-window" && argc == 3) {
        return HoldWindow(argv[2]);
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
