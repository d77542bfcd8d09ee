// The screen-saver command-line protocol: which of the four run modes the display settings ask
// for, and the window they name. Kept free of windows.h so it builds and is tested natively.
#ifndef KOVA_HOST_COMMAND_LINE_H
#define KOVA_HOST_COMMAND_LINE_H

#include <cstdint>

const short MODE_ABOUT = 0;
const short MODE_PREVIEW = 1;
const short MODE_SAVER = 2;
const short MODE_PASSWORD = 3;

const int SWITCH_COUNT = 16;

// The switches in the order they are tried, and the mode each one selects.
extern const char* const g_switches[SWITCH_COUNT];
extern const short g_switchModes[SWITCH_COUNT];

// A window handle as the parser sees it: the bits of an HWND.
typedef uintptr_t WINDOW_HANDLE;

// Returns the window in front (GetForegroundWindow on Win32), which may be null. Each build that
// links the parser provides it.
WINDOW_HANDLE ForegroundWindowHandle();

// Returns 0 after storing a mode and a window; 1 when the text is not empty but holds no switch,
// leaving the mode as it was. The window is set to null first in every case. A switch without a
// number falls back to the foreground window, which is null itself when no window has the focus.
int ParseCommandLine(const char* commandLine, WINDOW_HANDLE* outOwner, short* outMode);

// Returns the part of a whole command line (as GetCommandLineA gives it) that follows the
// program's own path, with the blanks and tabs after the path skipped. A quoted path ends at its
// closing quote. An unquoted one may hold blanks and switch-like folder names, so it is matched
// against the module's own file name (moduleFileName, null or empty when unknown): the longest
// start of the line that ends before a blank, a tab or the end and spells that name, or its last
// folders and file name, with ASCII letters in either case, either slash, and bytes of 0x80 and
// more as they stand. A line that does not begin with the name loses its first word only.
const char* SkipProgramPath(const char* wholeCommandLine, const char* moduleFileName);

#endif
