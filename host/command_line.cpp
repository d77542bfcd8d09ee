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

static int IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Paths on Windows ignore the case of letters and take either slash.
static int SamePathByte(char a, char b)
{
    if (IsSeparator(a) && IsSeparator(b))
        return 1;
    if (a >= 'A' && a <= 'Z')
        a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
        b = static_cast<char>(b - 'A' + 'a');
    return a == b;
}

// Whether the first `length` bytes of the line spell the module's name, whole or from just after
// one of its separators (a path relative to the working folder or the search path).
static int NamesModule(const char* line, size_t length, const char* module, size_t moduleLength)
{
    if (length == 0 || length > moduleLength)
        return 0;
    const char* tail = module + moduleLength - length;
    if (tail != module && !IsSeparator(tail[-1]) && tail[-1] != ':')
        return 0;
    for (size_t i = 0; i < length; ++i) {
        if (!SamePathByte(line[i], tail[i]))
            return 0;
    }
    return 1;
}

static const char* EndOfUnquotedPath(const char* line, const char* module)
{
    const char* firstWordEnd = line;
    while (*firstWordEnd != '\0' && !IsBlankOrTab(*firstWordEnd))
        ++firstWordEnd;
    if (module == nullptr || module[0] == '\0')
        return firstWordEnd;

    size_t moduleLength = std::strlen(module);
    const char* end = firstWordEnd;
    for (const char* p = line; static_cast<size_t>(p - line) <= moduleLength; ++p) {
        if ((*p == '\0' || IsBlankOrTab(*p)) && NamesModule(line, p - line, module, moduleLength))
            end = p;
        if (*p == '\0')
            break;
    }
    return end;
}

const char* SkipProgramPath(const char* wholeCommandLine, const char* moduleFileName)
{
    const char* p = wholeCommandLine;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        p = EndOfUnquotedPath(p, moduleFileName);
    }
    while (IsBlankOrTab(*p))
        ++p;
    return p;
}
