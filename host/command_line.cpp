#include "host/command_line.h"

#include <cstdlib>
#include <cstring>

// Configure comes first, so a command line holding several switches opens the about box.
const char* const g_switches[SWITCH_COUNT] = {
    "-c", "-C", "/c", "/C",
    "-p", "-P", "/p", "/P",
    "-s", "-S", "/s", "/S",
    "-a", "-A", "/a", "/A",
};

const short g_switchModes[SWITCH_COUNT] = {
    MODE_ABOUT, MODE_ABOUT, MODE_ABOUT, MODE_ABOUT,
    MODE_PREVIEW, MODE_PREVIEW, MODE_PREVIEW, MODE_PREVIEW,
    MODE_SAVER, MODE_SAVER, MODE_SAVER, MODE_SAVER,
    MODE_PASSWORD, MODE_PASSWORD, MODE_PASSWORD, MODE_PASSWORD,
};

int ParseCommandLine(const char* commandLine, WINDOW_HANDLE* outOwner, short* outMode)
{
    *outOwner = 0;
    // A null text counts as empty, as lstrlenA sees it.
    if (commandLine == nullptr || commandLine[0] == '\0') {
        *outMode = MODE_ABOUT;
        return 0;
    }

    // Where a switch stands does not matter, only its rank in the table.
    const char* found = nullptr;
    int index = 0;
    while (index < SWITCH_COUNT) {
        found = std::strstr(commandLine, g_switches[index]);
        if (found != nullptr)
            break;
        ++index;
    }
    if (found == nullptr)
        return 1;

    *outMode = g_switchModes[index];
    // Sign-extended as the Win32 handle would be, so "-1" names the same bits on every build.
    *outOwner = static_cast<WINDOW_HANDLE>(static_cast<intptr_t>(std::atol(found + 2)));
    if (*outOwner == 0)
        *outOwner = ForegroundWindowHandle();
    return 0;
}

static int IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

const char* SkipProgramPath(const char* wholeCommandLine)
{
    const char* p = wholeCommandLine;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p != '\0' && !IsBlankOrTab(*p))
            ++p;
    }
    while (IsBlankOrTab(*p))
        ++p;
    return p;
}
