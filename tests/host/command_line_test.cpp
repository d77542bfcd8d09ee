#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// No row types this number in its text, so an owner equal to it can only have come from the
// fallback.
const WINDOW_HANDLE FOREGROUND = 0xF0F0;
int g_foregroundCalls = 0;
// Lies outside the modes 0 to 3, so a mode that still holds it was not written.
const short UNTOUCHED = 77;

struct PARSE_CASE {
    const char* name;
    const char* text;
    int result;
    short mode;
    WINDOW_HANDLE owner;
};

// Goes through a signed pointer-sized integer, so -42 keeps its sign bits whatever the width of a
// handle.
WINDOW_HANDLE Handle(long value)
{
    return static_cast<WINDOW_HANDLE>(static_cast<intptr_t>(value));
}

// A row with result 1 still expects owner 0: a failed parse clears the owner but leaves the mode
// as it was.
const PARSE_CASE kCases[] = {
    // An empty line is the about box, and the owner stays null: no fallback is looked up.
    {"Empty", "", 0, MODE_ABOUT, 0},
    {"PreviewBlankHandle", "/p 1234", 0, MODE_PREVIEW, 1234},
    {"PreviewJoinedHandle", "/p1234", 0, MODE_PREVIEW, 1234},
    {"PreviewUpperCase", "/P 1234", 0, MODE_PREVIEW, 1234},
    {"PreviewTabAndBlanks", "/p \t  77", 0, MODE_PREVIEW, 77},
    {"PreviewPlusSign", "/p +5", 0, MODE_PREVIEW, 5},
    {"PreviewNegativeHandle", "/p -42", 0, MODE_PREVIEW, Handle(-42)},
    {"PreviewDigitsThenLetters", "/p 12abc", 0, MODE_PREVIEW, 12},
    {"PreviewZeroFallsBack", "/p 0", 0, MODE_PREVIEW, FOREGROUND},
    {"PreviewBareSignFallsBack", "/p -", 0, MODE_PREVIEW, FOREGROUND},
    // The colon stops the number before it starts.
    {"PreviewColonFallsBack", "/p:1234", 0, MODE_PREVIEW, FOREGROUND},
    {"ConfigureColon", "/c:1234", 0, MODE_ABOUT, FOREGROUND},
    {"SaverAlone", "/s", 0, MODE_SAVER, FOREGROUND},
    {"SaverUpperAlone", "/S", 0, MODE_SAVER, FOREGROUND},
    {"SaverWithHandle", "/s 1234", 0, MODE_SAVER, 1234},
    {"PasswordAlone", "/a", 0, MODE_PASSWORD, FOREGROUND},
    {"PasswordWithHandle", "-A 7", 0, MODE_PASSWORD, 7},
    // Rank in the table beats position in the text.
    {"SaverThenConfigure", "/s /c", 0, MODE_ABOUT, FOREGROUND},
    {"ConfigureThenSaver", "/c /s", 0, MODE_ABOUT, FOREGROUND},
    {"UpperSaverThenHyphenConfigure", "/S -c", 0, MODE_ABOUT, FOREGROUND},
    {"HyphenConfigureThenUpperSaver", "-c /S", 0, MODE_ABOUT, FOREGROUND},
    {"PasswordThenPreview", "/a /p 99", 0, MODE_PREVIEW, 99},
    {"SaverHandleThenPreviewHandle", "-s 5 -p 6", 0, MODE_PREVIEW, 6},
    // "-p" ranks above "/p", so the handle is read after the later "-p".
    {"SlashPreviewThenHyphenPreview", "/p 5 -p 9", 0, MODE_PREVIEW, 9},
    {"PreviewFollowedBySwitch", "/p/s", 0, MODE_PREVIEW, FOREGROUND},
    {"SwitchInsideWord", "-config", 0, MODE_ABOUT, FOREGROUND},
    {"SwitchInsidePath", "C:/stuff/p9", 0, MODE_PREVIEW, 9},
    {"HandleAfterManySpaces", "   /S     1000", 0, MODE_SAVER, 1000},
    // No switch at all: failure, mode left alone.
    {"PlainWord", "word", 1, UNTOUCHED, 0},
    {"SlashOtherLetter", "/x", 1, UNTOUCHED, 0},
    {"HyphenOtherLetter", "-q 12", 1, UNTOUCHED, 0},
    {"LoneSlash", "/", 1, UNTOUCHED, 0},
    {"BlankOnly", " ", 1, UNTOUCHED, 0},
    {"BackslashSwitch", "\\s", 1, UNTOUCHED, 0},
};

class ParseCommandLineTest : public testing::TestWithParam<PARSE_CASE> {};

TEST_P(ParseCommandLineTest, StoresModeAndOwner)
{
    const PARSE_CASE& c = GetParam();
    // Starts as neither null nor the fallback, so a row that expects owner 0 passes only if the
    // parser stored it.
    WINDOW_HANDLE owner = 0xDEAD;
    short mode = UNTOUCHED;
    g_foregroundCalls = 0;

    EXPECT_EQ(c.result, ParseCommandLine(c.text, &owner, &mode));
    EXPECT_EQ(c.mode, mode);
    EXPECT_EQ(c.owner, owner);
    // The lookup must run once when the fallback is used and not at all when the text gave a
    // handle or the parse ended without needing one.
    EXPECT_EQ(c.owner == FOREGROUND ? 1 : 0, g_foregroundCalls);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PARSE_CASE>& info) {
                             return std::string(info.param.name);
                         });

TEST(ParseCommandLine, EverySwitchAloneSelectsItsMode)
{
    // Runs parallel to the names below, four spellings to a mode. The order is also the rank: the
    // lowest index found in the text wins, which is why "/s /c" selects mode 0.
    const short expected[SWITCH_COUNT] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    const char* const names[SWITCH_COUNT] = {"-c", "-C", "/c", "/C", "-p", "-P", "/p", "/P",
                                             "-s", "-S", "/s", "/S", "-a", "-A", "/a", "/A"};
    for (int i = 0; i < SWITCH_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(names[i], g_switches[i]);
        EXPECT_EQ(expected[i], g_switchModes[i]);

        std::string text = std::string(names[i]) + " 321";
        WINDOW_HANDLE owner = 0;
        short mode = UNTOUCHED;
        ASSERT_EQ(0, ParseCommandLine(text.c_str(), &owner, &mode));
        EXPECT_EQ(expected[i], mode);
        EXPECT_EQ(321u, owner);
    }
}

TEST(ParseCommandLine, NullTextIsEmpty)
{
    WINDOW_HANDLE owner = 0xDEAD;
    short mode = UNTOUCHED;
    EXPECT_EQ(0, ParseCommandLine(nullptr, &owner, &mode));
    EXPECT_EQ(MODE_ABOUT, mode);
    EXPECT_EQ(0u, owner);
}

struct PATH_CASE {
    const char* name;
    const char* wholeLine;
    const char* module;  // the module's own file name; null when unknown
    const char* arguments;
};

// Japanese folder names in code page 932: "ゲーム-c", "表示ソフト /p" (the second byte of ソ is a
// backslash) and the single-byte katakana "ｹﾞｰﾑ".
#define GAME_C "\x83\x51\x81\x5b\x83\x80-c"
#define DISPLAY_SOFT_P "\x95\x5c\x8e\xa6\x83\x5c\x83\x74\x83\x67 /p"
#define HALF_WIDTH_GAME "\xb9\xde\xb0\xd1"

#define PROGRAM_FILES_C "C:\\Program Files\\x-c\\kova.scr"
#define MY_SAVERS_C "C:\\My Savers\\ja-c\\kova.scr"
#define SWITCH_FOLDERS "C:\\a /s\\b /p 9\\-c x\\kova.scr"
#define JAPANESE_BLANK "C:\\" DISPLAY_SOFT_P "\\" GAME_C " 2\\kova.scr"

const PATH_CASE kPathCases[] = {
    {"UnquotedJapanese", "C:\\" GAME_C "\\kova.scr /s", nullptr, "/s"},
    {"UnquotedHalfWidthKatakana", "C:\\" HALF_WIDTH_GAME "-s\\kova.scr /c", nullptr, "/c"},
    {"UnquotedAlone", "C:\\" GAME_C "\\kova.scr", nullptr, ""},
    {"UnquotedThenTabsAndBlanks", "C:\\" GAME_C "\\kova.scr \t \t/p 123 ", nullptr, "/p 123 "},
    {"QuotedWithBlankAndSwitch", "\"C:\\" DISPLAY_SOFT_P "\\kova.scr\" /s", nullptr, "/s"},
    {"QuotedAlone", "\"C:\\" DISPLAY_SOFT_P "\\kova.scr\"", nullptr, ""},
    {"QuotedThenSwitchAtOnce", "\"C:\\kova.scr\"/s 5", nullptr, "/s 5"},
    {"QuotedNeverClosed", "\"C:\\" DISPLAY_SOFT_P "\\kova.scr /s", nullptr, ""},
    {"Empty", "", nullptr, ""},
    {"NoPathBeforeBlanks", "  /s", nullptr, "/s"},
    // Unquoted paths with blanks, taken whole where they spell the module's name.
    {"BlankAndConfigureFolder", PROGRAM_FILES_C " /s", PROGRAM_FILES_C, "/s"},
    {"BlankAndConfigureFolderPreview", MY_SAVERS_C " /p 1234", MY_SAVERS_C, "/p 1234"},
    {"SaverPreviewAndConfigureFolders", SWITCH_FOLDERS " /s", SWITCH_FOLDERS, "/s"},
    {"SwitchFoldersAlone", SWITCH_FOLDERS, SWITCH_FOLDERS, ""},
    {"SwitchFoldersThenTab", SWITCH_FOLDERS "\t-p 7", SWITCH_FOLDERS, "-p 7"},
    {"JapaneseFoldersWithBlanks", JAPANESE_BLANK " /s", JAPANESE_BLANK, "/s"},
    {"OtherCaseAndSlashes", "c:/program files/X-C/KOVA.SCR /s", PROGRAM_FILES_C, "/s"},
    {"RelativeToAFolderOfTheModule", "My Savers\\ja-c\\kova.scr /s", MY_SAVERS_C, "/s"},
    {"FileNameOnly", "kova.scr /s", MY_SAVERS_C, "/s"},
    {"QuotedIsNotMatched", "\"" PROGRAM_FILES_C "\" /s", PROGRAM_FILES_C, "/s"},
    // Where the line does not spell the module's name, its first word is the path.
    {"OtherPathWithBlank", "C:\\Other Dir\\kova.scr /s", PROGRAM_FILES_C, "Dir\\kova.scr /s"},
    {"TailNotAtAFolder", "Savers\\ja-c\\kova.scr /s", MY_SAVERS_C, "/s"},
    {"TailNotAtAFolderWithBlank", "y Savers\\ja-c\\kova.scr /s", MY_SAVERS_C,
     "Savers\\ja-c\\kova.scr /s"},
    {"NameGoesOnPastTheModule", "C:\\x\\kova.scrx /s", "C:\\x\\kova.scr", "/s"},
    {"ModuleLongerThanTheLine", "C:\\x y", "C:\\x y\\kova.scr", "y"},
    {"ModuleUnknown", PROGRAM_FILES_C " /s", "", "Files\\x-c\\kova.scr /s"},
};

class SkipProgramPathTest : public testing::TestWithParam<PATH_CASE> {};

TEST_P(SkipProgramPathTest, ReturnsTheTextAfterThePath)
{
    const PATH_CASE& c = GetParam();
    const char* arguments = SkipProgramPath(c.wholeLine, c.module);
    EXPECT_STREQ(c.arguments, arguments);
    // The very end of the line given, not a copy.
    EXPECT_EQ(c.wholeLine + std::strlen(c.wholeLine) - std::strlen(c.arguments), arguments);
}

INSTANTIATE_TEST_SUITE_P(Lines, SkipProgramPathTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PATH_CASE>& info) {
                             return std::string(info.param.name);
                         });

// The mode comes from the arguments alone, whatever the folders of the path are called.
TEST(SkipProgramPath, SwitchLikeFoldersDoNotPickTheMode)
{
    struct {
        const char* line;
        const char* module;
        short mode;
        WINDOW_HANDLE owner;
    } cases[] = {
        {PROGRAM_FILES_C " /s", PROGRAM_FILES_C, MODE_SAVER, FOREGROUND},
        {MY_SAVERS_C " /p 1234", MY_SAVERS_C, MODE_PREVIEW, 1234},
        {SWITCH_FOLDERS " /a 5", SWITCH_FOLDERS, MODE_PASSWORD, 5},
        {JAPANESE_BLANK " /p 99", JAPANESE_BLANK, MODE_PREVIEW, 99},
        {SWITCH_FOLDERS, SWITCH_FOLDERS, MODE_ABOUT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WINDOW_HANDLE owner = 0xDEAD;
        short mode = UNTOUCHED;
        EXPECT_EQ(0, ParseCommandLine(SkipProgramPath(c.line, c.module), &owner, &mode));
        EXPECT_EQ(c.mode, mode);
        EXPECT_EQ(c.owner, owner);
    }
}

}  // namespace

// Has to stand outside the unnamed namespace, so that the parser's call links to it.
WINDOW_HANDLE ForegroundWindowHandle()
{
    ++g_foregroundCalls;
    return FOREGROUND;
}
