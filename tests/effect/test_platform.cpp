/*
 * Nothing is drawn or timed here; the functions only read or update globals the tests share.
 */
#include "tests/effect/test_platform.h"

uint32_t g_testMilliseconds = 0;
PRESENT_RECORD g_lastPresent = {};

uint32_t PlatformMilliseconds()
{
    return g_testMilliseconds;
}

void PlatformPresent(void* hdc, const DIB_HEADER* header, const unsigned char* bits)
{
    ++g_lastPresent.calls;
    g_lastPresent.hdc = hdc;
    g_lastPresent.header = *header;
    // Only the pointer is kept, so later drawing shows through it.
    g_lastPresent.bits = bits;
}
