// preview-host [--size WxH] [--saver PATH] [--seconds N]
// Does what the display settings do for a preview: shows a window with a preview area (152 x 112
// unless --size says otherwise), starts "kova.scr /p <area handle>" in it, and when the window is
// closed (or after N seconds) waits for the saver to end. Prints the area's handle, the saver's
// process id and its exit code; exits with 0 when the saver ended by itself in time, 2 for options
// it cannot take (a saver path of MAX_PATH bytes or more among them), else 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const int AREA_MARGIN = 16;
static const DWORD SAVER_END_TIMEOUT_MS = 15000;
static const UINT_PTR CLOSE_TIMER = 1;

struct OPTIONS {
    int width = 152;
    int height = 112;
    int seconds = 0;
    std::string saver;
};

static LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == CLOSE_TIMER)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static std::string SaverNextToUs()
{
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string self(path, length);
    size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "kova.scr";
}

static int ParseOptions(int argc, char** argv, OPTIONS* options)
{
    options->saver = SaverNextToUs();
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr)
            return 0;
        if (std::strcmp(option, "--size") == 0) {
            if (std::sscanf(value, "%dx%d", &options->width, &options->height) != 2 ||
                options->width <= 0 || options->height <= 0)
                return 0;
        } else if (std::strcmp(option, "--saver") == 0) {
            options->saver = value;
        } else if (std::strcmp(option, "--seconds") == 0) {
            options->seconds = std::atoi(value);
        } else {
            return 0;
        }
        ++i;
    }
    return 1;
}

static HWND CreatePreviewWindows(const OPTIONS& options, HWND* area)
{
    HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA frameClass = {};
    frameClass.lpfnWndProc = FrameWndProc;
    frameClass.hInstance = instance;
    frameClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frameClass.lpszClassName = "KovaPreviewHost";
    WNDCLASSA areaClass = frameClass;
    areaClass.lpfnWndProc = DefWindowProcA;
    areaClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    areaClass.lpszClassName = "KovaPreviewArea";
    if (!RegisterClassA(&frameClass) || !RegisterClassA(&areaClass))
        return NULL;

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    RECT frame = {0, 0, options.width + 2 * AREA_MARGIN, options.height + 2 * AREA_MARGIN};
    AdjustWindowRect(&frame, style, FALSE);
    HWND hwnd = CreateWindowExA(0, "KovaPreviewHost", "KOVA preview", style, 40, 40,
                                frame.right - frame.left, frame.bottom - frame.top, NULL, NULL,
                                instance, NULL);
    if (hwnd == NULL)
        return NULL;
    // WS_CLIPCHILDREN keeps the area from painting over the saver's window inside it.
    *area = CreateWindowExA(0, "KovaPreviewArea", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            AREA_MARGIN, AREA_MARGIN, options.width, options.height, hwnd, NULL,
                            instance, NULL);
    if (*area == NULL) {
        DestroyWindow(hwnd);
        return NULL;
    }
    return hwnd;
}

// A saver path is held to Windows' usual limit of fewer than MAX_PATH bytes, which the command
// line below always has room for: a longer one, cut short, would lose the switch and start the
// saver in another mode.
static int SaverPathFits(const std::string& saver)
{
    return saver.size() < MAX_PATH;
}

static int StartSaver(const std::string& saver, HWND area, PROCESS_INFORMATION* process)
{
    char commandLine[MAX_PATH + 64];
    std::snprintf(commandLine, sizeof(commandLine), "\"%s\" /p %lu", saver.c_str(),
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(area)));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessA(saver.c_str(), commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                          process) != 0;
}

static void RunMessageLoop()
{
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The saver's window is a child of ours, so keep answering messages while it goes.
static int WaitForSaver(HANDLE process, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return 0;
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            return 1;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

int main(int argc, char** argv)
{
    OPTIONS options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: preview-host [--size WxH] [--saver PATH] [--seconds N]\n");
        return 2;
    }
    if (!SaverPathFits(options.saver)) {
        std::fprintf(stderr, "preview-host: the saver path is %u bytes long; at most %u fit\n",
                     static_cast<unsigned>(options.saver.size()), MAX_PATH - 1);
        return 2;
    }
    HWND area = NULL;
    HWND frame = CreatePreviewWindows(options, &area);
    if (frame == NULL) {
        std::fprintf(stderr, "preview-host: cannot create the preview window\n");
        return 1;
    }
    std::printf("area %lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(area)));
    std::fflush(stdout);

    PROCESS_INFORMATION process = {};
    if (!StartSaver(options.saver, area, &process)) {
        std::fprintf(stderr, "preview-host: cannot start %s\n", options.saver.c_str());
        DestroyWindow(frame);
        return 1;
    }
    std::printf("saver pid %lu\n", static_cast<unsigned long>(process.dwProcessId));
    std::fflush(stdout);

    if (options.seconds > 0)
        SetTimer(frame, CLOSE_TIMER, static_cast<UINT>(options.seconds) * 1000, NULL);
    RunMessageLoop();

    int ended = WaitForSaver(process.hProcess, SAVER_END_TIMEOUT_MS);
    DWORD exitCode = 0;
    if (ended) {
        GetExitCodeProcess(process.hProcess, &exitCode);
        std::printf("saver exit code %lu\n", static_cast<unsigned long>(exitCode));
    } else {
        std::printf("saver did not end\n");
        TerminateProcess(process.hProcess, 1);
    }
    std::fflush(stdout);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? 0 : 1;
}
