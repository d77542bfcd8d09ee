// Pictures out of kova-render: whole pixel blocks of 24-bit bottom-up surfaces (effect/frame_hash.h)
// to BMP, PNG and YUV4MPEG2 files.
#ifndef KOVA_TOOLS_KOVA_RENDER_IMAGE_IO_H
#define KOVA_TOOLS_KOVA_RENDER_IMAGE_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "effect/frame_hash.h"
#include "surface/dib_image.h"

enum IMAGE_FORMAT { IMAGE_UNKNOWN = 0, IMAGE_BMP, IMAGE_PNG };

// From the file name's extension, in any letter case.
IMAGE_FORMAT ImageFormatOf(const std::string& path);
// 1 when this build can write the format.
int CanWriteFormat(IMAGE_FORMAT format);

// Each returns 1 when the whole file was written, 0 otherwise (and leaves a partial file).
int WriteBmp(const char* path, const PIXEL_BLOCK& block);
int WritePng(const char* path, const PIXEL_BLOCK& block);
int WriteImage(const char* path, IMAGE_FORMAT format, const PIXEL_BLOCK& block);

// A YUV4MPEG2 stream of 4:4:4 frames (BT.601, studio range), one header then one frame per call.
class CY4mWriter {
public:
    CY4mWriter();
    ~CY4mWriter();
    CY4mWriter(const CY4mWriter&) = delete;
    CY4mWriter& operator=(const CY4mWriter&) = delete;

    // "-" writes to standard output. Returns 1 on success.
    int Open(const char* path, int width, int height, int fps);
    int WriteFrame(const PIXEL_BLOCK& block);
    // Returns 1 when everything written so far reached the file.
    int Close();

private:
    FILE* m_file;
    int m_ownsFile;
    int m_width;
    int m_height;
    unsigned char* m_row;  // one row of one plane: the planes are written row by row, a pass each
};

// Studio-range BT.601 of one pixel, the conversion CY4mWriter uses.
void RgbToYuv601(int r, int g, int b, int* y, int* u, int* v);

#endif
