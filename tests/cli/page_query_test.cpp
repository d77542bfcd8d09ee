// The web page's query reader with every command line of the table, one option a line as the page
// passes them: what the programs accept it accepts, and it refuses the rest with their words.
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/command_line_table.h"
#include "web/kova_web.h"

namespace {

TEST(PageQuery, AcceptsAndRefusesAsTheProgramsDo)
{
    for (const COMMAND_LINE_CASE& c : COMMAND_LINE_CASES) {
        if (!(c.programs & PROGRAM_PAGE))
            continue;
        std::string args;
        for (const char* const* a = c.args; a < c.args + 4 && *a; ++a)
            args += (args.empty() ? "" : "\n") + std::string(*a);
        SCOPED_TRACE(args);
        int ok = kova_parse(args.c_str());
        EXPECT_EQ(ok, c.refusal ? 0 : 1) << kova_error();
        if (c.refusal)
            EXPECT_EQ(std::string(kova_error()), c.refusal);
    }
}

}  // namespace
