#include "tools/kova-render/options.h"

#include "cli/option_reader.h"
#include "tools/kova-render/image_io.h"

namespace {

// The usage text states this limit too; change both together.
const int MAX_FPS = 1000;

// Catches a wrong extension, or PNG in a build without it, on the command line, instead of after
// frames have been drawn.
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
    // Index of the % sign.
    size_t start;
    // Counts from the % through the d: 2 for %d, 4 for %05d.
    size_t length;
    int width;
};

// 1 when `pattern` holds exactly one conversion; *count says how many it holds.
int FindConversion(const std::string& pattern, FRAME_CONVERSION* conversion, int* count, std::string* error)
{
    *count = 0;
    // In "frames/%05d.png" the % is at 7 and the d at 10, which gives start 7, length 10 + 1 - 7 =
    // 4 and width 5.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        // Both signs are stepped over as a pair, so the second cannot begin a conversion: "%%d"
        // holds none.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            // Refuses "%0d" and "%00d". The width is a single digit, so "%010d" passes here but
            // fails at the next test, where a 0 stands in place of the d.
            if (j >= pattern.size() || pattern[j] < '1' || pattern[j] > '9') {
                *error = "'" + pattern + "': after %0 comes a width from 1 to 9, then d";
                return 0;
            }
            width = pattern[j] - '0';
            ++j;
        }
        // Also catches a % at the very end, and a width without its leading zero, as in "%5d".
        if (j >= pattern.size() || pattern[j] != 'd') {
            *error = "'" + pattern + "': a % is followed by neither d, 0Nd nor %";
            return 0;
        }
        ++*count;
        // A later conversion overwrites an earlier one, so *conversion is meaningful only when the
        // function returns 1.
        conversion->start = i;
        conversion->length = j + 1 - i;
        conversion->width = width;
        i = j;
    }
    // Without a number every frame would go to the same file, each replacing the last.
    if (*count != 1) {
        *error = "'" + pattern + "' must hold one frame number, %d or %05d for example";
        return 0;
    }
    return 1;
}

// Copies the first % of a pair and skips the second, so "100%%" becomes "100%". FramePath passes
// only the text around the conversion, where FindConversion has made sure that % signs come in
// pairs.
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
    o.version = 0;
    return o;
}

int CheckFramePattern(const std::string& pattern, std::string* error)
{
    FRAME_CONVERSION conversion;
    int count;
    return FindConversion(pattern, &conversion, &count, error);
}

// "a%%/%05d.png" with k = 42 gives "a%/00042.png". The text before and after the number is
// unescaped separately, after the conversion is cut out, so the positions found in the raw pattern
// stay valid. A pattern that fails the check gives an empty path.
std::string FramePath(const std::string& pattern, int k)
{
    FRAME_CONVERSION conversion;
    int count;
    std::string error;
    if (!FindConversion(pattern, &conversion, &count, &error))
        return std::string();
    std::string number = std::to_string(k);
    // The width is a minimum: %02d with frame 123 stays "123". The test also keeps the unsigned
    // subtraction from wrapping when the number is longer than the width.
    if (static_cast<int>(number.size()) < conversion.width)
        number.insert(0, static_cast<size_t>(conversion.width) - number.size(), '0');
    return Unescape(pattern.substr(0, conversion.start)) + number +
           Unescape(pattern.substr(conversion.start + conversion.length));
}

int ParseRenderOptions(int argc, const char* const* argv, RENDER_OPTIONS* options, std::string* error)
{
    RENDER_OPTIONS o = DefaultRenderOptions();
    COptionReader in(argc, argv);
    while (in.Next()) {
        long long number = 0;
        std::string value;
        if (in.Is("help") || in.Is("h") || in.Is("hashes") || in.Is("quiet") ||
            in.Is("version")) {
            if (!in.Flag(error))
                return 0;
            if (in.Is("version"))
                o.version = 1;
            else if (in.Is("hashes"))
                o.hashes = 1;
            else if (in.Is("quiet"))
                o.progress = 0;
            else
                o.help = 1;
        } else if (in.Is("width")) {
            if (!in.Side(&o.width, error))
                return 0;
        } else if (in.Is("height")) {
            if (!in.Side(&o.height, error))
                return 0;
        } else if (in.Is("frames")) {
            if (!in.Number(1, 2147483647, &number, error))
                return 0;
            o.frames = static_cast<int>(number);
        } else if (in.Is("fps")) {
            if (!in.Number(1, MAX_FPS, &number, error))
                return 0;
            o.fps = static_cast<int>(number);
        } else if (in.Is("seed")) {
            if (!in.Seed(&o.seed, error))
                return 0;
            o.haveSeed = 1;
        } else if (in.Is("out") || in.Is("sprite") || in.Is("out-pattern") || in.Is("y4m")) {
            if (!in.Value(&value, error))
                return 0;
            const std::string& name = in.Option();
            if (value.empty()) {
                *error = name + " needs a file name";
                return 0;
            }
            if (in.Is("out-pattern")) {
                std::string problem;
                if (!CheckFramePattern(value, &problem)) {
                    *error = name + ": " + problem;
                    return 0;
                }
            }
            if (!in.Is("y4m") && !CheckImagePath(name, value, error))
                return 0;
            (in.Is("out") ? o.out : in.Is("sprite") ? o.sprite : in.Is("y4m") ? o.y4m : o.outPattern) = value;
        } else {
            return in.Unknown(error);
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
           "  --version              the program's name and version\n"
           "Options take their value as the next argument or after '=' (--width=1024), and\n"
           "may be written with one dash or two.\n"
           "Exit codes: 0 done, 1 a file could not be written or a frame not allocated,\n"
           "2 a wrong command line.\n";
}
