// A stand-in for the system's PASSWORD.CPL. VerifyScreenSavePwd answers what the file named by
// KOVA_STAND_IN_ANSWER says at the moment of the call: "yes" or "no", optionally followed by a
// number of milliseconds to keep pumping messages first, as the real dialog's modal loop does.
// Each call is logged when it starts and when it answers.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/host/stand_in_log.h"

static HMODULE g_module;
static int g_calls;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

static void ReadAnswer(char* answer, size_t answerSize, DWORD* waitMs)
{
    std::strcpy(answer, "no");
    *waitMs = 0;
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KOVA_STAND_IN_ANSWER", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return;
    char word[16] = "";
    unsigned long ms = 0;
    int fields = std::fscanf(file, "%15s %lu", word, &ms);
    std::fclose(file);
    if (fields >= 1 && std::strlen(word) < answerSize)
        std::strcpy(answer, word);
    if (fields == 2)
        *waitMs = ms;
}

// Dispatches messages one at a time and looks at the clock after each: the saver's timer can
// keep the queue from ever running dry.
static void PumpMessages(DWORD waitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= waitMs)
            return;
        MSG msg;
        if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            MsgWaitForMultipleObjects(0, NULL, FALSE, waitMs - elapsed, QS_ALLINPUT);
        }
    }
}

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND hwnd)
{
    char answer[16];
    DWORD waitMs;
    ReadAnswer(answer, sizeof(answer), &waitMs);
    char line[160];
    std::snprintf(line, sizeof(line), "VerifyScreenSavePwd call=%d hwnd=%lu answer=%s wait=%lu",
                  ++g_calls, static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)), answer,
                  static_cast<unsigned long>(waitMs));
    AppendStandInLog(g_module, line);
    PumpMessages(waitMs);
    // Not named after the entry point, so counting lines that name it counts calls.
    std::snprintf(line, sizeof(line), "answered=%s", answer);
    AppendStandInLog(g_module, line);
    return std::strcmp(answer, "yes") == 0;
}
