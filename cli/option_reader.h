// The command-line forms every KOVA program reads alike: an option is written with one dash or two
// (-seed, --seed), and its value follows as the next word or after '=' (--seed 5, --seed=5).
// Numbers are plain decimal digits, no sign, no blanks; a seed may also be 0x and up to eight hex
// digits. Each program keeps its own options, usage text and exit codes; the words for a refused
// value are the same everywhere because they are made here.
#ifndef KOVA_CLI_OPTION_READER_H
#define KOVA_CLI_OPTION_READER_H

#include <cstdint>
#include <string>

// The largest side of a drawing area: g_screenWidth and g_screenHeight are 16-bit signed.
const int MAX_SIDE = 32767;

// The one reader of numbers: decimal digits, or where `hex` allows, one 0x or 0X and hex digits;
// nothing else (no sign, no blanks, no second prefix), from `low` to `high` (below 2^60). 1 with
// *value, or 0.
int ParseUnsigned(const char* text, int hex, uint64_t low, uint64_t high, uint64_t* value);
// Digits only, from `low` to `high`. 1 with *value, or 0.
int ParseWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value);
// Decimal up to 4294967295, or 0x with one to eight hex digits. 1 with *seed, or 0.
int ParseSeed(const char* text, uint32_t* seed);
// X ids are 29 bits wide, and 0 is no window.
const unsigned long MAX_WINDOW_ID = 0x1fffffff;
// A window id as X programs write it, in an option or in XSCREENSAVER_WINDOW: decimal, or one 0x
// or 0X and hex digits, from 1 to MAX_WINDOW_ID; blanks around it are allowed. 1 with *id, or 0.
int ParseWindowId(const char* text, unsigned long* id);

// Walks argv[1..argc-1] one option at a time:
//
//     COptionReader in(argc, argv);
//     while (in.Next()) {
//         if (in.Is("frames")) { if (!in.Number(1, 100, &frames, &error)) return 0; }
//         else if (in.Is("fps")) { if (!in.Flag(&error)) return 0; fps = 1; }
//         else return in.Unknown(&error);
//     }
class COptionReader {
public:
    COptionReader(int argc, const char* const* argv);

    // Moves to the next word; 0 when there is none.
    int Next();
    // Whether the word is option `name` (given without dashes) in any of its forms.
    int Is(const char* name) const;
    // The word as written, and the option as written before any '='.
    const char* Word() const { return m_argv[m_index]; }
    const std::string& Option() const { return m_option; }

    // An option that takes no value: 0 with *error when one came after '='.
    int Flag(std::string* error) const;
    // The value of the option, the next word or what follows '='. 0 with *error when there is none.
    int Value(std::string* value, std::string* error);
    // The value read as a whole number from low (0 or more) to high, or as a seed, or as a side of
    // a drawing area (1 to MAX_SIDE).
    int Number(long long low, long long high, long long* number, std::string* error);
    int Seed(uint32_t* seed, std::string* error);
    int Side(int* side, std::string* error);
    int WindowId(unsigned long* id, std::string* error);
    // Says that the word is not an option of this program; returns 0.
    int Unknown(std::string* error) const;

private:
    int m_argc;
    const char* const* m_argv;
    int m_index;
    std::string m_option;  // the word up to '=', as written
    std::string m_name;    // the same without its dashes; empty when the word is no option
    const char* m_inline;  // what follows '=', or null
};

// The words for a value that is not a number of the range, and for a bad seed.
std::string NumberError(const std::string& option, long long low, long long high,
                        const std::string& value);
std::string SeedError(const std::string& option, const std::string& value);
// `named` is how the id came: "--window-id 0x0x200001", "XSCREENSAVER_WINDOW=12x".
std::string WindowIdError(const std::string& named);

#endif
