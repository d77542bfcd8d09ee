#include "x11/xscreensaver_list.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const char ENTRY[] = "\"KOVA\"  kova --root";
const char LINE[] = "\t\t\t\t\"KOVA\"  kova --root\t\t\t    \\n";

struct LIST_CASE {
    const char* settings;
    int result;
    std::string want;  // empty: the file as it was
};

// Lists the way people write them by hand; the whole files XScreenSaver writes, and none at all,
// are x11_test.py's, with the daemon reading the result.
const LIST_CASE CASES[] = {
    // The list on the name's line, without a last "\n", and the settings around it.
    {"mode:\tone\nprograms:\tdeco --root\ntimeout:\t0:10:00\n", LIST_ADDED,
     std::string("mode:\tone\nprograms:\tdeco --root\\n\\\n") + LINE + "\ntimeout:\t0:10:00\n"},
    // An empty list; a file without a newline at its end.
    {"programs:\n", LIST_ADDED, std::string("programs:\\\n") + LINE + "\n"},
    {"programs:\tdeco\\n", LIST_ADDED, std::string("programs:\tdeco\\n\\\n") + LINE + "\n"},
    // Continued lines, the last one closing the list with its "\n".
    {"programs: \\\n  deco --root \\n\\\n  maze --root \\n\n", LIST_ADDED,
     std::string("programs: \\\n  deco --root \\n\\\n  maze --root \\n\\\n") + LINE + "\n"},
    // Listed already, however written: disabled, with a visual and a name, by a quoted path.
    {"programs: \\\n- GL: \"Stars\" '/opt/my saver/kova' --root \\n\\\n\n", LIST_ALREADY, ""},
    {"programs: kova\n", LIST_ALREADY, ""},
    // A name that only begins with kova is another program; "programs:" inside a continued value
    // names no resource.
    {"programs: kovax --root\n", LIST_ADDED,
     std::string("programs: kovax --root\\n\\\n") + LINE + "\n"},
    {"textLiteral:\ta\\\nprograms: b\nprograms: deco\n", LIST_ADDED,
     std::string("textLiteral:\ta\\\nprograms: b\nprograms: deco\\n\\\n") + LINE + "\n"},
    // A selection among the system's hacks, merged after the user's two, moves on by one; one
    // among the user's stays.
    {"selected:\t5\nprograms: a\\n\\\n b\\n\n", LIST_ADDED,
     std::string("selected:\t6\nprograms: a\\n\\\n b\\n\\\n") + LINE + "\n"},
    {"selected:\t1\nprograms: a\\n\\\n b\\n\n", LIST_ADDED,
     std::string("selected:\t1\nprograms: a\\n\\\n b\\n\\\n") + LINE + "\n"},
};

TEST(XScreenSaverList, AddsOnceAndKeepsTheRest)
{
    for (const LIST_CASE& c : CASES) {
        std::string out;
        EXPECT_EQ(c.result, AddToProgramList(c.settings, 1, "", ENTRY, &out)) << c.settings;
        EXPECT_EQ(c.want.empty() ? std::string(c.settings) : c.want, out) << c.settings;
    }
}

TEST(XScreenSaverList, FileWithoutAListGetsTheSystemsListFirst)
{
    const char defaults[] = "*mode:\trandom\n*programs:\t\\\n\t\tmaze --root\t\\n\\\n"
                            "- GL: \t\tsproingies --root\t\\n\n\n*selected: 0\n";
    std::string out;
    EXPECT_EQ(LIST_CREATED, AddToProgramList("mode:\tone\nselected:\t1", 1, defaults, ENTRY, &out));
    EXPECT_EQ(std::string("mode:\tone\nselected:\t1\n\nprograms:\t\t\t\t\t\t\t\t      \\\n"
                          "\t\t\t\tmaze --root\t\t\t    \\n\\\n"
                          "- GL: \t\tsproingies --root\t\t\t    \\n\\\n") +
                  LINE + "\\\n\n",
              out);
}

// Without XScreenSaver's own list a new file would hide every other screen saver: nothing is
// written, and the command fails.
TEST(XScreenSaverList, NoNewListWithoutTheSystemsOwn)
{
    std::string made = ::testing::TempDir() + "kova-list-XXXXXX";
    char* home = mkdtemp(&made[0]);
    ASSERT_NE(home, nullptr);
    const char* before = getenv("HOME");
    std::string kept = before ? before : "";
    setenv("HOME", home, 1);
    std::string file = std::string(home) + "/.xscreensaver";
    EXPECT_EQ(AddToXScreenSaver("/usr/libexec/xscreensaver/kova", "/nonexistent/XScreenSaver"), 1);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    if (before)
        setenv("HOME", kept.c_str(), 1);
    else
        unsetenv("HOME");
    rmdir(home);
}

}  // namespace
