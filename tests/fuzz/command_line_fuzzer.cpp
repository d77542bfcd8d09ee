// ParseCommandLine with arbitrary text, against a plain reading of the protocol: the first switch
// of the table that occurs anywhere wins, and the handle is the decimal number after it, as atol
// reads it. The text is given in a block of exactly its own size, so a read past its end is caught.
// SkipProgramPath with the same text as a whole command line and what follows its zero byte, if
// any, as the module's file name: against the longest start of the line that ends at a blank, a
// tab or the end and is the name or its end from a folder on, compared in a folded copy.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const WINDOW_HANDLE FOREGROUND = 0x10020;
const short UNTOUCHED = 77;
int g_foregroundCalls = 0;

int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atol as the C library gives it: blanks, a sign, digits up to the first other character. A number
// beyond the range of long sets *overflow, since atol's value is then not defined.
long ReadNumber(const char* text, int* overflow)
{
    while (IsBlank(*text))
        ++text;
    int negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long value = 0;
    *overflow = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            *overflow = 1;
    }
    return value;
}

int IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string Folded(const std::string& path)
{
    std::string out = path;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        else if (c == '/')
            c = '\\';
    }
    return out;
}

size_t ExpectedArguments(const std::string& line, const std::string& module)
{
    size_t end = 0;
    if (!line.empty() && line[0] == '"') {
        size_t quote = line.find('"', 1);
        end = quote == std::string::npos ? line.size() : quote + 1;
    } else {
        while (end < line.size() && !IsBlankOrTab(line[end]))
            ++end;
        std::string name = Folded(module);
        std::string folded = Folded(line);
        for (size_t e = end; e <= line.size() && !name.empty(); ++e) {
            if (e < line.size() && !IsBlankOrTab(line[e]))
                continue;
            std::string start = folded.substr(0, e);
            if (start.size() > name.size() || name.compare(name.size() - e, e, start) != 0)
                continue;
            char before = e < name.size() ? name[name.size() - e - 1] : '\\';
            if (before == '\\' || before == ':')
                end = e;
        }
    }
    while (end < line.size() && IsBlankOrTab(line[end]))
        ++end;
    return end;
}

void CheckSkipProgramPath(const uint8_t* data, size_t size, size_t length)
{
    size_t moduleStart = length < size ? length + 1 : size;
    size_t moduleEnd = moduleStart;
    while (moduleEnd < size && data[moduleEnd] != 0)
        ++moduleEnd;
    std::string line(data, data + length);
    std::string module(data + moduleStart, data + moduleEnd);
    // Blocks of exactly their own size again, for the sanitizer.
    std::vector<char> lineBlock(line.begin(), line.end());
    lineBlock.push_back('\0');
    std::vector<char> moduleBlock(module.begin(), module.end());
    moduleBlock.push_back('\0');

    const char* arguments = SkipProgramPath(lineBlock.data(), moduleBlock.data());
    size_t expected = ExpectedArguments(line, module);
    FUZZ_CHECK(arguments == lineBlock.data() + expected,
               "the arguments start at %td, expected %zu, of a %zu-byte line", arguments -
               lineBlock.data(), expected, length);
    if (module.empty()) {
        FUZZ_CHECK(SkipProgramPath(lineBlock.data(), nullptr) == arguments,
                   "no module name and an empty one read the line apart");
    }
}

}  // namespace

WINDOW_HANDLE ForegroundWindowHandle()
{
    ++g_foregroundCalls;
    return FOREGROUND;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser takes a C string: everything up to the first zero byte.
    size_t length = 0;
    while (length < size && data[length] != 0)
        ++length;
    std::vector<char> text(data, data + length);
    text.push_back('\0');
    std::vector<char> copy = text;
    CheckSkipProgramPath(data, size, length);

    WINDOW_HANDLE owner = 0xDEAD;
    short mode = UNTOUCHED;
    g_foregroundCalls = 0;
    int result = ParseCommandLine(text.data(), &owner, &mode);
    FUZZ_CHECK(text == copy, "the parser changed its text");

    if (length == 0) {
        FUZZ_CHECK(result == 0 && mode == MODE_ABOUT && owner == 0 && g_foregroundCalls == 0,
                   "empty text gave %d, mode %d, owner %#llx, %d foreground calls", result, mode,
                   static_cast<unsigned long long>(owner), g_foregroundCalls);
        return 0;
    }
    const char* found = nullptr;
    int index = 0;
    for (; index < SWITCH_COUNT; ++index) {
        found = std::strstr(text.data(), g_switches[index]);
        if (found)
            break;
    }
    if (!found) {
        FUZZ_CHECK(result == 1 && mode == UNTOUCHED && owner == 0 && g_foregroundCalls == 0,
                   "text without a switch gave %d, mode %d, owner %#llx", result, mode,
                   static_cast<unsigned long long>(owner));
        return 0;
    }
    FUZZ_CHECK(result == 0 && mode == g_switchModes[index],
               "switch %s gave %d and mode %d, expected mode %d", g_switches[index], result, mode,
               g_switchModes[index]);
    int overflow = 0;
    long number = ReadNumber(found + 2, &overflow);
    if (overflow)
        return 0;
    WINDOW_HANDLE expected = static_cast<WINDOW_HANDLE>(static_cast<intptr_t>(number));
    if (expected == 0) {
        FUZZ_CHECK(owner == FOREGROUND && g_foregroundCalls == 1,
                   "no handle after %s gave owner %#llx after %d foreground calls",
                   g_switches[index], static_cast<unsigned long long>(owner), g_foregroundCalls);
    } else {
        FUZZ_CHECK(owner == expected && g_foregroundCalls == 0,
                   "handle %ld after %s gave owner %#llx", number, g_switches[index],
                   static_cast<unsigned long long>(owner));
    }
    return 0;
}
