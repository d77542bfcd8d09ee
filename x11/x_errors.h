// What the hack does with X errors: errors it provokes on purpose are trapped and read back; the
// window going away (destroyed by its owner, or the server closing) ends the hack quietly.
#ifndef KOVA_X11_X_ERRORS_H
#define KOVA_X11_X_ERRORS_H

#include <X11/Xlib.h>

void InstallErrorHandlers();

// Between the two, errors are recorded instead of reported; EndTrap returns the first error code
// or 0. Both wait for the server.
void BeginTrap(Display* display);
int EndTrap(Display* display);

// Set once a request failed because the window or the image's target is gone.
int WindowGone();

#endif
