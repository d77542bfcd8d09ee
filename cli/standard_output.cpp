#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char* g_program = "kova";

// No memory to spare: standard error is unbuffered, and nothing is tidied up on the way out.
void OutOfMemory()
{
    fputs(g_program, stderr);
    fputs(": out of memory\n", stderr);
    _Exit(1);
}

}  // namespace

std::string VersionLine(const char* program)
{
    return std::string(program) + " " + KOVA_VERSION + "\n";
}

int FinishOutput(const char* program, int status)
{
    int failed = ferror(stdout);
    errno = 0;
    if (fflush(stdout) != 0)
        failed = 1;
    if (!failed)
        return status;
    fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
            errno ? strerror(errno) : "a write failed");
    return status ? status : 1;
}

void EndWhenOutOfMemory(const char* program)
{
    g_program = program;
    std::set_new_handler(OutOfMemory);
}
