// Command lines that every KOVA program reads alike, with the words of each refusal: kova,
// kova-render and kova-bench are run with them (command_line_table_test.cpp), and the web page's
// query reader is given them one option a line (page_query_test.cpp).
#ifndef KOVA_TESTS_CLI_COMMAND_LINE_TABLE_H
#define KOVA_TESTS_CLI_COMMAND_LINE_TABLE_H

enum {
    PROGRAM_KOVA = 1,
    PROGRAM_RENDER = 2,
    PROGRAM_BENCH = 4,
    PROGRAM_PAGE = 8,
    EVERY_PROGRAM = 15,
    WITH_SIZES = PROGRAM_RENDER | PROGRAM_PAGE,  // the programs with --width and --height
};

struct COMMAND_LINE_CASE {
    int programs;          // PROGRAM_* of the programs that take these options
    const char* args[4];   // ends at the first null
    const char* refusal;   // what is wrong, after "program: "; null when accepted
};

const COMMAND_LINE_CASE COMMAND_LINE_CASES[] = {
    // The seed: decimal, or 0x and up to eight hex digits; no sign, no blanks.
    {EVERY_PROGRAM, {"--seed", "0x10"}, nullptr},
    {EVERY_PROGRAM, {"--seed=0XdeadBEEF"}, nullptr},
    {EVERY_PROGRAM, {"-seed", "4294967295"}, nullptr},
    {EVERY_PROGRAM, {"-seed=007"}, nullptr},
    {EVERY_PROGRAM, {"--seed", "+5"},
     "--seed must be an unsigned 32-bit number (decimal or 0x hex), not '+5'"},
    {EVERY_PROGRAM, {"--seed", "-1"},
     "--seed must be an unsigned 32-bit number (decimal or 0x hex), not '-1'"},
    {EVERY_PROGRAM, {"--seed", " 5"},
     "--seed must be an unsigned 32-bit number (decimal or 0x hex), not ' 5'"},
    {EVERY_PROGRAM, {"-seed=4294967296"},
     "-seed must be an unsigned 32-bit number (decimal or 0x hex), not '4294967296'"},
    {EVERY_PROGRAM, {"--seed", "0x123456789"},
     "--seed must be an unsigned 32-bit number (decimal or 0x hex), not '0x123456789'"},
    {EVERY_PROGRAM, {"--seed", "0x"},
     "--seed must be an unsigned 32-bit number (decimal or 0x hex), not '0x'"},
    {EVERY_PROGRAM, {"--seed"}, "--seed needs a value"},
    // A count: digits only, within its range.
    {EVERY_PROGRAM, {"--frames=5"}, nullptr},
    {EVERY_PROGRAM, {"-frames", "2147483647"}, nullptr},
    {EVERY_PROGRAM, {"--frames", "0"},
     "--frames must be a whole number from 1 to 2147483647, not '0'"},
    {EVERY_PROGRAM, {"--frames", "2147483648"},
     "--frames must be a whole number from 1 to 2147483647, not '2147483648'"},
    {EVERY_PROGRAM, {"--frames=+5"},
     "--frames must be a whole number from 1 to 2147483647, not '+5'"},
    {EVERY_PROGRAM, {"--frames", "1.5"},
     "--frames must be a whole number from 1 to 2147483647, not '1.5'"},
    {EVERY_PROGRAM, {"--frames="},
     "--frames must be a whole number from 1 to 2147483647, not ''"},
    {EVERY_PROGRAM, {"-frames"}, "-frames needs a value"},
    // The side of a drawing area, 1 to 32767.
    {WITH_SIZES, {"--width", "32767", "-height=1"}, nullptr},
    {WITH_SIZES, {"--width", "32768"}, "--width must be a whole number from 1 to 32767, not '32768'"},
    {WITH_SIZES, {"-height", "0"}, "-height must be a whole number from 1 to 32767, not '0'"},
    {WITH_SIZES, {"--height=12x"}, "--height must be a whole number from 1 to 32767, not '12x'"},
    // A window id: one 0x or 0X, then digits of that base only.
    {PROGRAM_KOVA, {"--window-id", "0x60000A"}, nullptr},
    {PROGRAM_KOVA, {"-window-id=4194305"}, nullptr},
    {PROGRAM_KOVA, {"--window-id", "0x0x200001"},
     "--window-id 0x0x200001: not a window id (0x-hex or decimal, from 1 up to the largest X "
     "allows, 0x1fffffff = 536870911)"},
    {PROGRAM_KOVA, {"--window-id", "0X0x200001"},
     "--window-id 0X0x200001: not a window id (0x-hex or decimal, from 1 up to the largest X "
     "allows, 0x1fffffff = 536870911)"},
    {PROGRAM_KOVA, {"--window-id=0x0X200001"},
     "--window-id 0x0X200001: not a window id (0x-hex or decimal, from 1 up to the largest X "
     "allows, 0x1fffffff = 536870911)"},
    {PROGRAM_KOVA, {"--window-id", "0x-1"},
     "--window-id 0x-1: not a window id (0x-hex or decimal, from 1 up to the largest X "
     "allows, 0x1fffffff = 536870911)"},
    {PROGRAM_KOVA, {"--window-id", "0x20000000"},
     "--window-id 0x20000000: not a window id (0x-hex or decimal, from 1 up to the largest X "
     "allows, 0x1fffffff = 536870911)"},
    // Words that are no option of any of them.
    {EVERY_PROGRAM, {"--bogus"}, "unknown option --bogus"},
    {EVERY_PROGRAM, {"--bogus=1"}, "unknown option --bogus"},
    {EVERY_PROGRAM, {"---seed", "5"}, "unknown option ---seed"},
    {EVERY_PROGRAM, {"--"}, "unknown option --"},
    {EVERY_PROGRAM, {"extra"}, "unexpected argument 'extra'"},
};

#endif
