#include "posix/ending.h"

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "posix/clock.h"
#include "posix/wait.h"

namespace {

// Runs `body` in a child, which writes one byte of result to the pipe and then stays in a call
// that never returns by itself (a read nobody answers): only the ending's deadline can end it.
// Returns the byte (or -1) and the child's wait status.
template <class BODY>
int InChild(BODY body, int* status)
{
    int result[2], never[2];
    if (pipe(result) != 0 || pipe(never) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        char byte = static_cast<char>(body());
        ssize_t ignored = write(result[1], &byte, 1);
        (void)ignored;
        char c;
        while (read(never[0], &c, 1) != 0) {
        }
        _exit(3);  // the read ended some other way
    }
    close(result[1]);
    char byte = -1;
    // A child that never writes shows as -1; the bound is far above any deadline.
    pollfd p = {result[0], POLLIN, 0};
    if (poll(&p, 1, 20000) == 1 && read(result[0], &byte, 1) != 1)
        byte = -1;
    if (byte == -1)
        kill(child, SIGKILL);
    waitpid(child, status, 0);
    close(result[0]);
    close(never[0]);
    close(never[1]);
    return byte;
}

int ExitedWithZero(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every ending signal, whether it comes before the wait or during it, ends the wait as signalled,
// and then the process ends with 0 by itself, although it is stuck in a call that never returns.
TEST(Ending, SignalEndsTheWaitThenTheProcessWithZero)
{
    const struct {
        int signal;
        int beforeWait;
    } cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGHUP, 0}, {SIGTERM, 1}, {SIGHUP, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " before " << c.beforeWait);
        int status = 0;
        int result = InChild(
            [&c] {
                pid_t self = getpid();
                if (c.beforeWait) {
                    raise(c.signal);
                } else if (fork() == 0) {
                    // From another process, while this one waits.
                    usleep(100 * 1000);
                    kill(self, c.signal);
                    _exit(0);
                }
                return WaitForInput(-1, MonotonicSeconds() + 30);
            },
            &status);
        EXPECT_EQ(result, WAIT_SIGNALLED);
        EXPECT_TRUE(ExitedWithZero(status)) << "status " << status;
    }
}

// The cleanup named runs on the way out.
TEST(Ending, CleanupRunsBeforeTheEnd)
{
    int marks[2];
    ASSERT_EQ(pipe(marks), 0);
    static int s_mark;
    s_mark = marks[1];
    int status = 0;
    int result = InChild(
        [] {
            SetEndingCleanup([] {
                ssize_t ignored = write(s_mark, "c", 1);
                (void)ignored;
            });
            raise(SIGTERM);
            return 0;
        },
        &status);
    close(marks[1]);
    char c = 0;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ExitedWithZero(status));
    EXPECT_EQ(read(marks[0], &c, 1), 1);
    EXPECT_EQ(c, 'c');
    close(marks[0]);
}

TEST(Wait, ReadableAndTimedOut)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    double start = MonotonicSeconds();
    EXPECT_EQ(WaitForInput(p[0], start + 0.05), WAIT_TIMED_OUT);
    EXPECT_GE(MonotonicSeconds(), start + 0.05);
    // A deadline already past still reports what is there to read.
    ASSERT_EQ(write(p[1], "x", 1), 1);
    EXPECT_EQ(WaitForInput(p[0], start), WAIT_READABLE);
    EXPECT_EQ(WaitForInput(p[0], MonotonicSeconds() + 30), WAIT_READABLE);
    // A closed writer is readable too: the read then says so.
    char c;
    ASSERT_EQ(read(p[0], &c, 1), 1);
    close(p[1]);
    EXPECT_EQ(WaitForInput(p[0], MonotonicSeconds() + 30), WAIT_READABLE);
    close(p[0]);
}

// A signal that does not end the program leaves the wait to its deadline.
TEST(Wait, OtherSignalsDoNotCutItShort)
{
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    struct sigaction old;
    sigaction(SIGUSR1, &action, &old);
    pid_t self = getpid();
    pid_t child = fork();
    if (child == 0) {
        usleep(20 * 1000);
        kill(self, SIGUSR1);
        _exit(0);
    }
    double start = MonotonicSeconds();
    EXPECT_EQ(WaitForInput(-1, start + 0.2), WAIT_TIMED_OUT);
    EXPECT_GE(MonotonicSeconds(), start + 0.2);
    waitpid(child, nullptr, 0);
    sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
