// kova --add-to-xscreensaver and --remove-from-xscreensaver: KOVA's entry in the current user's
// XScreenSaver list, ~/.xscreensaver. XScreenSaver lists only what its app-defaults or the user's
// file name, and a package may not edit either, so the user asks for it once, and before the
// package goes, asks for it to be taken out again.
#ifndef KOVA_X11_XSCREENSAVER_LIST_H
#define KOVA_X11_XSCREENSAVER_LIST_H

#include <string>

enum { LIST_ADDED, LIST_ALREADY, LIST_CREATED, LIST_REMOVED, LIST_ABSENT };

// The largest settings file read: the user's own are a few kilobytes, XScreenSaver's about 25.
const size_t MAX_SETTINGS_BYTES = 16 * 1024 * 1024;

// `settings` is the user's file (`exists` 0: there is none), `defaults` XScreenSaver's app-defaults
// (empty when unknown), `entry` the line to list, such as "KOVA" kova --root. Puts the new file
// in *out: every line of the old one kept, the entry at the end of its programs, and where the
// file had no list, XScreenSaver's own list before it, so that no hack drops out and no index
// moves. Lines end as the file's own do (CRLF stays CRLF). Returns LIST_ADDED, LIST_CREATED (a
// new file, or a list the file did not have), or LIST_ALREADY with *out = settings when a kova
// entry is there, enabled or not.
int AddToProgramList(const std::string& settings, int exists, const std::string& defaults,
                     const std::string& entry, std::string* out);

// Takes every kova entry out of the programs of `settings`, keeping every other line. Where a
// kova entry was selected, the selection goes back to the program `before` (the file as it was
// before KOVA was added; empty when unknown) selected, else it is left to XScreenSaver's default;
// any other selection keeps naming the same program. Returns LIST_REMOVED, or LIST_ABSENT with
// *out = settings when no kova entry is listed.
int RemoveFromProgramList(const std::string& settings, const std::string& before,
                          const std::string& defaults, std::string* out);

// The whole options: find the file (following a symbolic link to the file it names) and this
// program's path, write the file through a temporary one with the old one kept beside it (as
// ~/.xscreensaver.before-kova when adding, ~/.xscreensaver.with-kova when removing), and say on
// standard output what was done. `installedHack` is where the package puts the hack: from there
// the entry names it as XScreenSaver names its own hacks. Return the exit status.
int AddToXScreenSaver(const char* installedHack, const char* defaultsPath);
int RemoveFromXScreenSaver(const char* defaultsPath);

#endif
