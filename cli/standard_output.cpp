#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#endif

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

void OpenClosedStandardDescriptors()
{
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    // In this order each open takes the lowest number free: the one that is closed.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened > fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
#endif
}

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
