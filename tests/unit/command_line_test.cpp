/*
 * Runs SplitCommand and ParamStrOf over tables of command lines and compares the pieces they
 * return, chiefly at quotes, blanks and missing parts.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

TEST(UtilitiesCommandLineTest, SplitCommandSeparatesProgramAndParameters) {
    struct Case {
        std::string line, program, parameters;
    };
    // Just one blank after a closing quote is dropped, so two blanks leave one in the parameters;
    // without a closing quote the whole rest is the program.
    const Case cases[] = {
        {"\"C:\\Program Files\\App\\app.exe\" /s \"x y\"", "C:\\Program Files\\App\\app.exe", "/s \"x y\""},
        {"\"a \"\"b\"\" c\" x", "a \"b\" c", "x"},
        {"\"app.exe\"  two blanks", "app.exe", " two blanks"},
        {"\"app.exe\"", "app.exe", ""},
        {"\"unterminated path", "unterminated path", ""},
        {"app.exe -x  y", "app.exe", "-x  y"},
        {"app.exe", "app.exe", ""},
        {"app.exe ", "app.exe", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TCommandParts parts = SplitCommand(c.line);
        EXPECT_EQ(parts.Program, c.program);
        EXPECT_EQ(parts.Parameters, c.parameters);
    }
}

TEST(UtilitiesCommandLineTest, ParamStrOfSplitsArguments) {
    struct Case {
        std::string line;
        int n;
        std::string argument;
    };
    // Index 0 is the program. Empty quoted arguments are skipped, so x after two of them is number
    // 1. The literal is split after \x01 because b would be read as a further hex digit.
    const Case cases[] = {
        {"prog a b", 1, "a"},
        {"prog a b", 2, "b"},
        {"prog a b", 3, ""},
        {"prog\ta\x01"
         "b",
         2, "b"},
        {"prog \"a b\" c", 1, "a b"},
        {"prog \"a b\" c", 2, "c"},
        {"prog \"a \"\"q\"\" b\"", 1, "a \"q\" b"},
        {"prog a\"b c\"d e", 1, "ab cd"},
        {"prog \"\" \"\" x", 1, "x"},
        {"\"C:\\My Programs\\prog.exe\" x", 0, "C:\\My Programs\\prog.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParamStrOf(c.line.c_str(), c.n), c.argument) << c.line << " #" << c.n;
    // A longer argument is cut to 4096 characters.
    EXPECT_EQ(ParamStrOf(("prog " + std::string(5000, 'x')).c_str(), 1).size(), 4096u);
}
