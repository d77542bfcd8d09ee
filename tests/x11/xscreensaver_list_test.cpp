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
    // CRLF lines stay CRLF, the new one too, and every old entry stays in the list.
    {"selected:\t1\r\nprograms:\t\\\r\n\tdeco --root\t\\n\\\r\n"
     "\tmaze --root\t\\n\r\nfade:\tFalse\r\n",
     LIST_ADDED,
     std::string("selected:\t1\r\nprograms:\t\\\r\n\tdeco --root\t\\n\\\r\n"
                 "\tmaze --root\t\\n\\\r\n") +
         LINE + "\r\nfade:\tFalse\r\n"},
    // The file ends right after a continuation, with its newline or without.
    {"programs: \\\n  deco --root \\n\\\n", LIST_ADDED,
     std::string("programs: \\\n  deco --root \\n\\\n") + LINE + "\n"},
    {"programs: deco\\n\\", LIST_ADDED, std::string("programs: deco\\n\\\n") + LINE + "\n"},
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

const char DEFAULTS[] = "*programs:\t\\\n\tsys1 --root\t\\n\\\n\tsys2 --root\t\\n\n";

struct REMOVE_CASE {
    const char* settings;
    const char* before;  // the file as it was before KOVA was added
    int result;
    const char* want;    // null: the file as it was
};

// The daemon's list: a, b (and kova where listed), then sys1 and sys2 of the app-defaults.
const REMOVE_CASE REMOVALS[] = {
    // As XScreenSaver writes a list: the line goes; a selection before it stays, one after it
    // moves back by one, among the user's programs and among the system's.
    {"selected:\t0\nprograms:\t\\\n\ta \\n\\\n\tkova --root \\n\\\n\tb \\n\\\n\n", "", LIST_REMOVED,
     "selected:\t0\nprograms:\t\\\n\ta \\n\\\n\tb \\n\\\n\n"},
    {"selected:\t2\nprograms:\t\\\n\ta \\n\\\n\tkova --root \\n\\\n\tb \\n\\\n\n", "", LIST_REMOVED,
     "selected:\t1\nprograms:\t\\\n\ta \\n\\\n\tb \\n\\\n\n"},
    {"selected:\t4\nprograms:\t\\\n\ta \\n\\\n\tkova --root \\n\\\n\tb \\n\\\n\n", "", LIST_REMOVED,
     "selected:\t3\nprograms:\t\\\n\ta \\n\\\n\tb \\n\\\n\n"},
    // KOVA selected: back to what was selected before it came (sys2), the last line's
    // continuation taken away with it; with nothing known, to XScreenSaver's default.
    {"selected:\t2\nprograms: a\\n\\\n b\\n\\\n \"KOVA\" kova --root\\n\n",
     "selected:\t3\nprograms: a\\n\\\n b\\n\n", LIST_REMOVED,
     "selected:\t3\nprograms: a\\n\\\n b\\n\n"},
    {"selected:\t2\nmode:\tone\nprograms: a\\n\\\n b\\n\\\n kova\\n\n", "", LIST_REMOVED,
     "mode:\tone\nprograms: a\\n\\\n b\\n\n"},
    // On the name's line, disabled, in a CRLF file.
    {"programs: kova --root\\n\\\n deco\\n\n", "", LIST_REMOVED, "programs:\\\n deco\\n\n"},
    {"programs: a\\n\\\n- GL: \"KOVA\" '/opt/k/kova' --root\\n\\\n\n", "", LIST_REMOVED,
     "programs: a\\n\\\n\n"},
    {"programs:\t\\\r\n\ta\t\\n\\\r\n\tkova --root\t\\n\r\nfade:\tFalse\r\n", "", LIST_REMOVED,
     "programs:\t\\\r\n\ta\t\\n\r\nfade:\tFalse\r\n"},
    // Not listed, or no list at all: nothing changes, byte for byte.
    {"selected:\t1\nprograms: a\\n\\\n kovax\\n\n", "", LIST_ABSENT, nullptr},
    {"mode:\tone\n", "", LIST_ABSENT, nullptr},
};

TEST(XScreenSaverList, RemovesKovaAndPutsTheSelectionBack)
{
    for (const REMOVE_CASE& c : REMOVALS) {
        std::string out;
        EXPECT_EQ(c.result, RemoveFromProgramList(c.settings, c.before, DEFAULTS, &out))
            << c.settings;
        EXPECT_EQ(c.want ? c.want : c.settings, out) << c.settings;
    }
}

// Adding and then taking out again gives back the file as XScreenSaver wrote it, byte for byte,
// and the selection it had.
TEST(XScreenSaverList, RemovingUndoesAdding)
{
    const char* files[] = {
        "selected:\t3\nprograms:\t\\\n\ta --root\t\\n\\\n- GL:\tb --root\t\\n\\\n\nfade:\tFalse\n",
        "selected:\t1\r\nprograms:\t\\\r\n\ta --root\t\\n\\\r\n\tb --root\t\\n\\\r\n\r\n",
    };
    for (const char* file : files) {
        std::string added, removed;
        ASSERT_EQ(LIST_ADDED, AddToProgramList(file, 1, DEFAULTS, ENTRY, &added));
        ASSERT_EQ(LIST_REMOVED, RemoveFromProgramList(added, file, DEFAULTS, &removed));
        EXPECT_EQ(file, removed);
        // KOVA (number 2) selected in between, as xscreensaver-settings saves it.
        std::string chosen = added;
        chosen.replace(chosen.find("selected:\t") + 10, 1, "2");
        ASSERT_EQ(LIST_REMOVED, RemoveFromProgramList(chosen, file, DEFAULTS, &removed));
        EXPECT_EQ(file, removed);
    }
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
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AddToXScreenSaver("/usr/libexec/xscreensaver/kova", "/nonexistent/XScreenSaver"), 1);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    // The package to install is named.
    EXPECT_NE(said.find("apt install xscreensaver"), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
    if (before)
        setenv("HOME", kept.c_str(), 1);
    else
        unsetenv("HOME");
    rmdir(home);
}

}  // namespace
