// Shared by the test stand-ins for the system's password libraries: each call is appended as one
// line to the file named by KOVA_STAND_IN_LOG, with the path of the library that answered.
#ifndef KOVA_TESTS_HOST_STAND_IN_LOG_H
#define KOVA_TESTS_HOST_STAND_IN_LOG_H

#include <windows.h>

#include <cstdio>

inline void AppendStandInLog(HMODULE module, const char* line)
{
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KOVA_STAND_IN_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    char modulePath[MAX_PATH] = "";
    GetModuleFileNameA(module, modulePath, MAX_PATH);
    FILE* log = std::fopen(path, "a");
    if (log == nullptr)
        return;
    std::fprintf(log, "%s module=%s\n", line, modulePath);
    std::fclose(log);
}

#endif
