// What the fuzz targets share: a check that stops the run with a message libFuzzer keeps next to
// the input, and an optional trace of each decoded call (KOVA_FUZZ_TRACE=1 when replaying one).
#ifndef KOVA_TESTS_FUZZ_FUZZ_CHECK_H
#define KOVA_TESTS_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                          \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n  ", #condition, __FILE__, \
                         __LINE__);                                                         \
            std::fprintf(stderr, __VA_ARGS__);                                              \
            std::fputc('\n', stderr);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

inline int FuzzTracing()
{
    static int tracing = std::getenv("KOVA_FUZZ_TRACE") != nullptr;
    return tracing;
}

#define FUZZ_TRACE(...)                          \
    do {                                         \
        if (FuzzTracing()) {                     \
            std::fprintf(stderr, __VA_ARGS__);   \
            std::fputc('\n', stderr);            \
        }                                        \
    } while (0)

#endif
