/*
 * Turns a 24-bit bottom-up pixel block into a BMP, a PNG or the frames of a YUV4MPEG2 stream. For
 * a single picture, WriteImage picks the writer by format, and that writer opens, fills and closes
 * the file itself. A stream keeps its file and a one-row buffer between calls: Open writes the
 * header, each WriteFrame appends a picture of the same size, and Close reports errors that
 * buffering held back. BMP takes the rows in stored order, while PNG and the stream start with the
 * top row and find it through RowFromTop.
 */
#include "tools/kova-render/image_io.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#ifdef KOVA_HAVE_PNG
#include <png.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Stores the low 16 bits, low byte first, whatever the host's byte order. The casts drop the
// higher bits, so PutLe32 can pass its whole value for the lower half.
void PutLe16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLe32(unsigned char* p, uint32_t v)
{
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// Row y counted from the top.
const unsigned char* RowFromTop(const PIXEL_BLOCK& block, int y)
{
    // The top row is stored last: with a height of 600, y = 0 gives stored row 599 and y = 599
    // gives row 0.
    return block.bits + static_cast<size_t>(block.height - 1 - y) * static_cast<size_t>(block.lineBytes);
}

// Closes the file even when ok is already 0, so no path leaks it. fclose flushes the last buffered
// bytes, so a full disk may show only here.
int CloseChecked(FILE* file, int ok)
{
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

}  // namespace

IMAGE_FORMAT ImageFormatOf(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: in "shots.png/frame" the dot is at 5 and
    // the slash at 9, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return IMAGE_UNKNOWN;
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char above 127 may
    // be; hence the cast to unsigned char.
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "bmp")
        return IMAGE_BMP;
    if (ext == "png")
        return IMAGE_PNG;
    return IMAGE_UNKNOWN;
}

int CanWriteFormat(IMAGE_FORMAT format)
{
    if (format == IMAGE_BMP)
        return 1;
#ifdef KOVA_HAVE_PNG
    if (format == IMAGE_PNG)
        return 1;
#endif
    return 0;
}

int WriteBmp(const char* path, const PIXEL_BLOCK& block)
{
    uint64_t imageBytes = BlockBytes(block);
    // The size field in the header has 32 bits, so the 54 header bytes and the pixels together may
    // reach 4294967295 bytes at most.
    if (block.bits == nullptr || imageBytes > 0xFFFFFFFFull - 54)
        return 0;
    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    // Fields not set here stay zero from the initializer. For 1440000 bytes of pixels the file
    // size is 1440054, and the pixels start at offset 54, after the 14-byte file header and the
    // 40-byte info header.
    PutLe32(header + 2, static_cast<uint32_t>(54 + imageBytes));
    PutLe32(header + 10, 54);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, static_cast<uint32_t>(block.width));
    PutLe32(header + 22, static_cast<uint32_t>(block.height));  // positive: bottom-up, as stored
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
    PutLe32(header + 30, 0);  // BI_RGB
    PutLe32(header + 34, static_cast<uint32_t>(imageBytes));
    PutLe32(header + 38, 2835);  // 72 dpi
    PutLe32(header + 42, 2835);
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    int ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    // The block is the bitmap's pixel array as it stands, padding and row order included.
    for (int i = 0; ok && i < block.height; ++i) {
        const unsigned char* row = block.bits + static_cast<size_t>(i) * static_cast<size_t>(block.lineBytes);
        ok = fwrite(row, 1, static_cast<size_t>(block.lineBytes), file) == static_cast<size_t>(block.lineBytes);
    }
    return CloseChecked(file, ok);
}

#ifdef KOVA_HAVE_PNG

namespace {

// libpng reports failures by longjmp; this frame holds nothing that needs unwinding.
int WritePngRows(FILE* file, const PIXEL_BLOCK& block)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    // setjmp returns 0 at first and nonzero when a libpng call below fails, so it must come before
    // those calls. png and info do not change between here and a jump, so both can still be
    // destroyed. The file is left to WritePng.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(block.width), static_cast<png_uint_32>(block.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The surface stores blue first; libpng swaps on the way out, so rows go straight from the block.
    png_set_bgr(png);
    for (int y = 0; y < block.height; ++y)
        png_write_row(png, const_cast<png_bytep>(RowFromTop(block, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

}  // namespace

// Keeps the file outside WritePngRows: a libpng failure jumps back into that function, which then
// returns normally, so the file is closed either way.
int WritePng(const char* path, const PIXEL_BLOCK& block)
{
    if (block.bits == nullptr)
        return 0;
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    int ok = WritePngRows(file, block);
    return CloseChecked(file, ok);
}

#else

int WritePng(const char*, const PIXEL_BLOCK&)
{
    return 0;
}

#endif

int WriteImage(const char* path, IMAGE_FORMAT format, const PIXEL_BLOCK& block)
{
    if (format == IMAGE_BMP)
        return WriteBmp(path, block);
    if (format == IMAGE_PNG)
        return WritePng(path, block);
    return 0;
}

// White gives Y = (56100 + 128 >> 8) + 16 = 235 and both chroma values 128; black gives Y = 16.
// Pure blue reaches the upper chroma limit, U = (28688 >> 8) + 128 = 240.
void RgbToYuv601(int r, int g, int b, int* y, int* u, int* v)
{
    // Integer BT.601 in studio range (Y 16..235, chroma 16..240); the shifts floor, the 128 rounds.
    *y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    *u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    *v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

CY4mWriter::CY4mWriter() : m_file(nullptr), m_ownsFile(0), m_width(0), m_height(0), m_row(nullptr)
{
}

CY4mWriter::~CY4mWriter()
{
    Close();
}

int CY4mWriter::Open(const char* path, int width, int height, int fps)
{
    // Ends a stream that is still open and frees its row buffer, so a writer can be opened again.
    Close();
    m_row = static_cast<unsigned char*>(malloc(static_cast<size_t>(width)));
    if (m_row == nullptr)
        return 0;
    if (strcmp(path, "-") == 0) {
        m_file = stdout;
        m_ownsFile = 0;
#ifdef _WIN32
        // A text-mode stdout would turn every byte 10 of the pictures into 13 10.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
        m_file = fopen(path, "wb");
        m_ownsFile = 1;
    }
    if (m_file == nullptr) {
        Close();
        return 0;
    }
    // The header states the size once for the whole stream, so WriteFrame refuses a block of
    // another size.
    m_width = width;
    m_height = height;
    return fprintf(m_file, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", width, height, fps) > 0;
}

int CY4mWriter::WriteFrame(const PIXEL_BLOCK& block)
{
    if (m_file == nullptr || block.bits == nullptr || block.width != m_width || block.height != m_height)
        return 0;
    if (fputs("FRAME\n", m_file) < 0)
        return 0;
    // Planar: every Y row, then every U row, then every V row.
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < m_height; ++y) {
            const unsigned char* pixel = RowFromTop(block, y);
            // Each pass converts the pixel anew and keeps one of the three values, trading time
            // for a buffer of a single row. Only width pixels are read, so row padding stays out
            // of the stream.
            for (int x = 0; x < m_width; ++x, pixel += 3) {
                int yuv[3];
                RgbToYuv601(pixel[2], pixel[1], pixel[0], &yuv[0], &yuv[1], &yuv[2]);
                m_row[x] = static_cast<unsigned char>(yuv[plane]);
            }
            if (fwrite(m_row, 1, static_cast<size_t>(m_width), m_file) != static_cast<size_t>(m_width))
                return 0;
        }
    }
    return 1;
}

int CY4mWriter::Close()
{
    int ok = 1;
    if (m_file != nullptr) {
        // Standard output is not closed below, so its buffered bytes need this flush. ferror also
        // recalls a write that failed earlier.
        if (fflush(m_file) != 0 || ferror(m_file))
            ok = 0;
        if (m_ownsFile && fclose(m_file) != 0)
            ok = 0;
        // A null file marks the writer closed: a second Close, such as the destructor's, does
        // nothing and returns 1.
        m_file = nullptr;
    }
    free(m_row);
    m_row = nullptr;
    return ok;
}
