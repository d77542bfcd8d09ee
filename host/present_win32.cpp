// The effect's two calls into Windows: the millisecond clock and the copy of a finished frame.
#include <windows.h>

#include "effect/platform.h"

static_assert(sizeof(DIB_HEADER) == sizeof(BITMAPINFOHEADER), "DIB_HEADER is a BITMAPINFOHEADER");
static_assert(offsetof(DIB_HEADER, biWidth) == offsetof(BITMAPINFOHEADER, biWidth), "layout");
static_assert(offsetof(DIB_HEADER, biHeight) == offsetof(BITMAPINFOHEADER, biHeight), "layout");
static_assert(offsetof(DIB_HEADER, biBitCount) == offsetof(BITMAPINFOHEADER, biBitCount), "layout");
static_assert(offsetof(DIB_HEADER, biCompression) == offsetof(BITMAPINFOHEADER, biCompression),
              "layout");
static_assert(offsetof(DIB_HEADER, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant),
              "layout");

uint32_t PlatformMilliseconds()
{
    return timeGetTime();
}

void PlatformPresent(void* hdc, const DIB_HEADER* header, const unsigned char* bits)
{
    HDC dc = static_cast<HDC>(hdc);
    DWORD width = static_cast<DWORD>(header->biWidth);
    DWORD height = static_cast<DWORD>(header->biHeight);
    SetStretchBltMode(dc, COLORONCOLOR);
    // The frame's pixel block is already the bits of a bottom-up 24-bit bitmap.
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, static_cast<UINT>(height), bits,
                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
}
