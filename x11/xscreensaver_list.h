// kova --add-to-xscreensaver: KOVA's entry in the current user's XScreenSaver list, ~/.xscreensaver.
// XScreenSaver lists only what its app-defaults or the user's file name, and a package may not edit
// either, so the user asks for it once.
#ifndef KOVA_X11_XSCREENSAVER_LIST_H
#define KOVA_X11_XSCREENSAVER_LIST_H

#include <string>

enum { LIST_ADDED, LIST_ALREADY, LIST_CREATED };

// `settings` is the user's file (`exists` 0: there is none), `defaults` XScreenSaver's app-defaults
// (empty when unknown), `entry` the line to list, such as "KOVA" kova --root. Puts the new file in
// *out: every line of the old one kept, the entry at the end of its programs, and where the file had
// no list, XScreenSaver's own list before it, so that no hack drops out and no index moves. Returns
// LIST_ADDED, LIST_CREATED (a new file, or a list the file did not have), or LIST_ALREADY with
// *out = settings when a kova entry is there, enabled or not.
int AddToProgramList(const std::string& settings, int exists, const std::string& defaults,
                     const std::string& entry, std::string* out);

// The whole option: finds the file and this program's path, writes the file through a temporary one
// with the old one kept as ~/.xscreensaver.before-kova, and says on standard output what it did.
// `installedHack` is where the package puts the hack: from there the entry names it as XScreenSaver
// names its own hacks. Returns the exit status.
int AddToXScreenSaver(const char* installedHack, const char* defaultsPath);

#endif
