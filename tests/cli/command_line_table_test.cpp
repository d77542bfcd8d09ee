// The programs themselves run with every command line of the table: each accepts what the others
// accept and refuses the rest with the same words, on its own exit code.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/command_line_table.h"

namespace {

struct PROGRAM {
    int bit;
    const char* name;
    const char* path;
    const char* before;  // words ahead of the case's: --help, so that an accepted line draws nothing
    int refusedCode;
};

const PROGRAM PROGRAMS[] = {
    {PROGRAM_KOVA, "kova", KOVA_PATH, "--help", 1},
    {PROGRAM_RENDER, "kova-render", KOVA_RENDER_PATH, "--help", 2},
    {PROGRAM_BENCH, "kova-bench", KOVA_BENCH_PATH, "--table --help", 2},
};

std::string Quoted(const char* word)
{
    std::string out = "'";
    for (const char* p = word; *p; ++p)
        out += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
    return out + "'";
}

// Runs the program and gives its exit code and the first line it wrote to stderr.
int RunProgram(const PROGRAM& program, const COMMAND_LINE_CASE& c, std::string* firstLine)
{
    std::string command = Quoted(program.path) + " " + program.before;
    for (const char* const* a = c.args; a < c.args + 4 && *a; ++a)
        command += " " + Quoted(*a);
    command += " 2>&1 >/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    firstLine->clear();
    int ch;
    while ((ch = fgetc(out)) != EOF && ch != '\n')
        *firstLine += static_cast<char>(ch);
    while (fgetc(out) != EOF) {
    }
    int status = pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLineTable, EveryProgramAcceptsAndRefusesAlike)
{
    for (const COMMAND_LINE_CASE& c : COMMAND_LINE_CASES) {
        for (const PROGRAM& program : PROGRAMS) {
            if (!(c.programs & program.bit))
                continue;
            std::string line = program.name;
            for (const char* const* a = c.args; a < c.args + 4 && *a; ++a)
                line += std::string(" ") + *a;
            SCOPED_TRACE(line);
            std::string said;
            int code = RunProgram(program, c, &said);
            if (!c.refusal) {
                EXPECT_EQ(code, 0) << said;
                continue;
            }
            EXPECT_EQ(code, program.refusedCode);
            EXPECT_EQ(said, std::string(program.name) + ": " + c.refusal);
        }
    }
}

// Standard output as the test gives it, and the program's exit code.
int RunWith(const PROGRAM& program, const char* args, const char* redirect, std::string* out)
{
    std::string command = Quoted(program.path) + " " + args + " " + redirect;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return -1;
    out->clear();
    int ch;
    while ((ch = fgetc(f)) != EOF)
        *out += static_cast<char>(ch);
    int status = pclose(f);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --version: one line, the name and the project's version, exit 0; what cannot be written, the
// version or the usage, is a failure.
TEST(CommandLineTable, VersionAndAFullDisk)
{
    for (const PROGRAM& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        std::string out;
        EXPECT_EQ(RunWith(program, "--version", "2>&1", &out), 0);
        EXPECT_EQ(out, std::string(program.name) + " " + KOVA_VERSION + "\n");
        for (const char* args : {"--version", program.before}) {
            EXPECT_EQ(RunWith(program, args, "2>&1 >/dev/full", &out), 1) << args;
            EXPECT_NE(out.find("cannot write to standard output"), std::string::npos) << out;
        }
    }
}

}  // namespace
