// The About box's rights line: "%yyyy%" becomes the year of the program file,
// unless the line names that year already.
#include "about_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AboutBoxTest, RightsLineResolvesTheBuildYear) {
    TAbout about;
    ASSERT_GT(about.BuildYear(), 2000);
    const std::string year = std::to_string(about.BuildYear());
    struct Case {
        std::string set, shown;
    } cases[] = {
        {"Kestrel Software, %yyyy%", "Kestrel Software, " + year},
        {"%yyyy% Kestrel", year + " Kestrel"},
        // The year named already: the placeholder and the comma before it go.
        {"Kestrel " + year + ", %yyyy%", "Kestrel " + year + " "},
        {"(c) " + year + " %yyyy%", "(c) " + year + " "},
        {"ohne Jahr", "ohne Jahr"},
        {std::string(90, 'x'), std::string(80, 'x')},
    };
    for (const Case& c : cases) {
        about.SetCopyright(c.set);
        EXPECT_EQ(about.Copyright(), c.shown) << c.set;
    }
}

}  // namespace
