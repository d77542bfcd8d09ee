// The effect's only two calls into the platform. The Win32 host implements them with timeGetTime
// and SetStretchBltMode / SetDIBitsToDevice (host/present_win32.cpp); builds without a window link
// effect/platform_portable.cpp instead.
#ifndef KOVA_EFFECT_PLATFORM_H
#define KOVA_EFFECT_PLATFORM_H

#include <cstdint>

// The 40 bytes of a Win32 BITMAPINFOHEADER, field for field, so the host can pass it on unchanged.
struct DIB_HEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(DIB_HEADER) == 40, "DIB_HEADER must match BITMAPINFOHEADER");

// Milliseconds since the system started (timeGetTime); seeds the random generator.
uint32_t PlatformMilliseconds();

// Copies a bottom-up 24-bit picture to the device context `hdc` at its origin: the header's
// biWidth x biHeight pixels, `bits` the first byte of the bottom row. `hdc` is opaque here.
void PlatformPresent(void* hdc, const DIB_HEADER* header, const unsigned char* bits);

#endif
