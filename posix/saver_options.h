// The options both Linux front ends take, read by one parser inside each program's own: the
// program hands every option to ReadSaverOption first and reads the rest itself.
#ifndef KOVA_POSIX_SAVER_OPTIONS_H
#define KOVA_POSIX_SAVER_OPTIONS_H

#include <cstdint>
#include <string>

#include "cli/option_reader.h"

struct SAVER_OPTIONS {
    int haveSeed;        // 0: seed from the clock
    uint32_t seed;
    int frames;          // 0: the stars move for ever
    long delay = 10000;  // microseconds between frames
    int fps;
    int whole;           // send the whole frame on every tick, not only what changed
    int stats;           // on the way out, say how many frames were presented in what time
    int help;
    int version;         // --version: the program says its name and version, and ends
};

enum { OPTION_TAKEN, OPTION_OTHER, OPTION_REFUSED };

// Reads the option `in` is on, if it is one of these: OPTION_TAKEN, OPTION_REFUSED with *error
// (a bad value), or OPTION_OTHER when it is none of them, for the program to read or refuse.
int ReadSaverOption(COptionReader* in, SAVER_OPTIONS* options, std::string* error);

// The usage lines of these options, in the programs' --help.
const char* SaverOptionsUsage();

#endif
