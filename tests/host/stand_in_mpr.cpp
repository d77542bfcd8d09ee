// A stand-in for the system's MPR.DLL that records the password-change request it gets.
#include <windows.h>

#include <cstdio>

#include "tests/host/stand_in_log.h"

// Loading the DLL stores its module handle here, and each password-change call then formats its
// arguments into one line and logs it with that module's path.
static HMODULE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

extern "C" DWORD WINAPI PwdChangePasswordA(LPCSTR provider, HWND hwnd, DWORD reserved1,
                                           DWORD reserved2)
{
    char line[200];
    // Text beyond 199 characters is cut off, and a null provider is replaced because %s needs a
    // real string.
    std::snprintf(line, sizeof(line), "PwdChangePasswordA provider=%s hwnd=%lu reserved=%lu,%lu",
                  provider != nullptr ? provider : "(null)",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)),
                  static_cast<unsigned long>(reserved1), static_cast<unsigned long>(reserved2));
    AppendStandInLog(g_module, line);
    // The caller gets 0 even when the log could not be written.
    return 0;
}
