#include "tools/kova-render/options.h"

#include <cstring>

#include "tools/kova-render/image_io.h"

namespace {

const int MAX_SIDE = 32767;
const int MAX_FPS = 1000;

// Digits only, no sign, no spaces; 1 with *value when the number lies in [lo, hi].
int ParseDecimal(const char* text, uint64_t lo, uint64_t hi, uint64_t* value)
{
    if (*text == '\0')
        return 0;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > hi)
            return 0;
    }
    if (v < lo)
        return 0;
    *value = v;
    return 1;
}

// Decimal, or hexadecimal after 0x.
int ParseSeed(const char* text, uint32_t* seed)
{
    uint64_t v = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* p = text + 2;
        if (*p == '\0' || strlen(p) > 8)
            return 0;
        for (; *p; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                return 0;
            v = v * 16 + static_cast<uint64_t>(digit);
        }
    } else if (!ParseDecimal(text, 0, 0xFFFFFFFFull, &v)) {
        return 0;
    }
    *seed = static_cast<uint32_t>(v);
    return 1;
}

int CheckImagePath(const std::string& option, const std::string& path, std::string* error)
{
    IMAGE_FORMAT format = ImageFormatOf(path);
    if (format == IMAGE_UNKNOWN) {
        *error = option + ": '" + path + "' is neither .bmp nor .png";
        return 0;
    }
    if (!CanWriteFormat(format)) {
        *error = option + ": '" + path + "': this build writes BMP only, not PNG";
        return 0;
    }
    return 1;
}

// The conversion of a pattern: where it starts, how long it is, its zero-padded width (0: none).
struct FRAME_CONVERSION {
    size_t start;
    size_t length;
    int width;
};

// 1 when `pattern` holds exactly one conversion; *count says how many it holds.
int FindConversion(const std::string& pattern, FRAME_CONVERSION* conversion, int* count, std::string* error)
{
    *count = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            if (j >= pattern.size() || pattern[j] < '1' || pattern[j] > '9') {
                *error = "'" + pattern + "': after %0 comes a width from 1 to 9, then d";
                return 0;
            }
            width = pattern[j] - '0';
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != 'd') {
            *error = "'" + pattern + "': a % is followed by neither d, 0Nd nor %";
            return 0;
        }
        ++*count;
        conversion->start = i;
        conversion->length = j + 1 - i;
        conversion->width = width;
        i = j;
    }
    if (*count != 1) {
        *error = "'" + pattern + "' must hold one frame number, %d or %05d for example";
        return 0;
    }
    return 1;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

}  // namespace

RENDER_OPTIONS DefaultRenderOptions()
{
    RENDER_OPTIONS o;
    o.width = 800;
    o.height = 600;
    o.haveSeed = 0;
    o.seed = 0;
    o.frames = 1;
    o.fps = 60;
    o.hashes = 0;
    o.progress = 1;
    o.help = 0;
    return o;
}

int CheckFramePattern(const std::string& pattern, std::string* error)
{
    FRAME_CONVERSION conversion;
    int count;
    return FindConversion(pattern, &conversion, &count, error);
}

std::string FramePath(const std::string& pattern, int k)
{
    FRAME_CONVERSION conversion;
    int count;
    std::string error;
    if (!FindConversion(pattern, &conversion, &count, &error))
        return std::string();
    std::string number = std::to_string(k);
    if (static_cast<int>(number.size()) < conversion.width)
        number.insert(0, static_cast<size_t>(conversion.width) - number.size(), '0');
    return Unescape(pattern.substr(0, conversion.start)) + number +
           Unescape(pattern.substr(conversion.start + conversion.length));
}

int ParseRenderOptions(int argc, const char* const* argv, RENDER_OPTIONS* options, std::string* error)
{
    RENDER_OPTIONS o = DefaultRenderOptions();
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        int hasValue = 0;
        size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = 1;
        }
        if (name == "--help" || name == "-h" || name == "--hashes" || name == "--quiet") {
            if (hasValue) {
                *error = name + " takes no value";
                return 0;
            }
            if (name == "--hashes")
                o.hashes = 1;
            else if (name == "--quiet")
                o.progress = 0;
            else
                o.help = 1;
            continue;
        }
        if (name != "--width" && name != "--height" && name != "--seed" && name != "--frames" &&
            name != "--out" && name != "--out-pattern" && name != "--y4m" && name != "--fps" &&
            name != "--sprite") {
            *error = name.compare(0, 1, "-") == 0 ? "unknown option " + name
                                                  : "unexpected argument '" + name + "'";
            return 0;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return 0;
            }
            value = argv[++i];
        }
        uint64_t number = 0;
        if (name == "--width" || name == "--height") {
            if (!ParseDecimal(value.c_str(), 1, MAX_SIDE, &number)) {
                *error = name + " must be a whole number from 1 to 32767, not '" + value + "'";
                return 0;
            }
            (name == "--width" ? o.width : o.height) = static_cast<int>(number);
        } else if (name == "--frames") {
            if (!ParseDecimal(value.c_str(), 1, 2147483647, &number)) {
                *error = "--frames must be a whole number from 1 to 2147483647, not '" + value + "'";
                return 0;
            }
            o.frames = static_cast<int>(number);
        } else if (name == "--fps") {
            if (!ParseDecimal(value.c_str(), 1, MAX_FPS, &number)) {
                *error = "--fps must be a whole number from 1 to 1000, not '" + value + "'";
                return 0;
            }
            o.fps = static_cast<int>(number);
        } else if (name == "--seed") {
            if (!ParseSeed(value.c_str(), &o.seed)) {
                *error = "--seed must be an unsigned 32-bit number (decimal or 0x hex), not '" + value + "'";
                return 0;
            }
            o.haveSeed = 1;
        } else if (value.empty()) {
            *error = name + " needs a file name";
            return 0;
        } else if (name == "--out") {
            if (!CheckImagePath(name, value, error))
                return 0;
            o.out = value;
        } else if (name == "--sprite") {
            if (!CheckImagePath(name, value, error))
                return 0;
            o.sprite = value;
        } else if (name == "--out-pattern") {
            std::string problem;
            if (!CheckFramePattern(value, &problem)) {
                *error = "--out-pattern: " + problem;
                return 0;
            }
            if (!CheckImagePath(name, value, error))
                return 0;
            o.outPattern = value;
        } else {
            o.y4m = value;
        }
    }
    if (o.y4m == "-" && o.hashes) {
        *error = "--y4m - and --hashes both want standard output";
        return 0;
    }
    *options = o;
    return 1;
}

const char* RenderUsage()
{
    return "usage: kova-render [options]\n"
           "Draws frames of the KOVA star field without a window, exactly as the screen saver\n"
           "computes them, and writes them to files or hashes them.\n"
           "\n"
           "  --width W, --height H  drawing-area size, 1 to 32767 each (default 800 x 600)\n"
           "  --seed S               seed of the random generator, 0 to 4294967295 or 0x hex\n"
           "                         (default: the millisecond clock, as the screen saver does)\n"
           "  --frames N             draw N frames, 1 to 2147483647 (default 1); frame 1 shows\n"
           "                         the stars where they start, frame K after K - 1 moves\n"
           "  --out FILE             write frame N to FILE, .bmp (24-bit bottom-up, the frame's\n"
           "                         own pixel block) or .png (not in the Windows build)\n"
           "  --out-pattern PATTERN  write every frame, to PATTERN with the frame number for its\n"
           "                         one %d or %0Nd (N 1 to 9; %% for a percent sign), e.g.\n"
           "                         frames/%05d.png; the folder must exist\n"
           "  --y4m FILE             write every frame to one YUV4MPEG2 stream, '-' for standard\n"
           "                         output: 4:4:4 (C444), BT.601 studio range, progressive;\n"
           "                         for example: kova-render --frames 600 --y4m - | ffmpeg -i - out.mp4\n"
           "  --fps N                frame rate in the stream's header, 1 to 1000 (default 60)\n"
           "  --sprite FILE          write the glow sprite (height / 5 pixels square), .bmp or\n"
           "                         .png; below a height of 5 there is no sprite: an error,\n"
           "                         and nothing is drawn or written\n"
           "  --hashes               print 'frame K fnv1a64 HEX' for every frame: the 64-bit\n"
           "                         FNV-1a hash of its whole pixel block, padding included\n"
           "  --quiet                no progress line (it shows only when stderr is a terminal)\n"
           "  --help, -h             this text\n"
           "Options take their value as the next argument or after '=' (--width=1024).\n"
           "Exit codes: 0 done, 1 a file could not be written or a frame not allocated,\n"
           "2 a wrong command line.\n";
}
