// kova-url-recorder ADDRESS: stands in for the web browser. The tests make it the shell's handler
// for https addresses; it appends what it is given to the file named by KOVA_URL_LOG. A GUI
// program, so starting it opens no console that would take the focus from the about box.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (__argc != 2)
        return 2;
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KOVA_URL_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    FILE* log = std::fopen(path, "a");
    if (log == nullptr)
        return 1;
    std::fprintf(log, "%s\n", __argv[1]);
    std::fclose(log);
    return 0;
}
