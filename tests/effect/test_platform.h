// The platform seam as the effect's tests see it: a clock they set and a record of the last frame
// presented.
#ifndef KOVA_TESTS_EFFECT_TEST_PLATFORM_H
#define KOVA_TESTS_EFFECT_TEST_PLATFORM_H

#include <cstdint>

#include "effect/platform.h"

struct PRESENT_RECORD {
    int calls;
    void* hdc;
    DIB_HEADER header;
    const unsigned char* bits;
};

extern uint32_t g_testMilliseconds;
extern PRESENT_RECORD g_lastPresent;

#endif
