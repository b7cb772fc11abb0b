#include "removal_paths.h"

#include <gtest/gtest.h>

#include <string>

TEST(DelFilesSuffixes, ReadOnlyMarkComesLastAndTreeMarkTakesTheBlanksBeforeIt) {
    const struct {
        const char* entry;
        const char* pattern;
        bool readOnly, recursive;
    } cases[] = {
        {"a.txt", "a.txt", false, false},
        {"a.txt,p", "a.txt", true, false},
        {"a.txt,P", "a.txt,P", false, false},
        {"sub\\*.* /s", "sub\\*.*", false, true},
        {"sub\\*.*/s", "sub\\*.*", false, true},
        {"sub\\*.*   /s,p", "sub\\*.*", true, true},
        {"sub\\*.* ,p /s", "sub\\*.* ,p", false, true},
        {"sub\\*.* /s ", "sub\\*.* /s ", false, false},
        {" /s", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const TDelFilesPattern parsed = SplitDelFilesSuffixes(c.entry);
        EXPECT_EQ(parsed.Pattern, c.pattern);
        EXPECT_EQ(parsed.ReadOnly, c.readOnly);
        EXPECT_EQ(parsed.Recursive, c.recursive);
    }
}

TEST(DelFilesSuffixes, WrittenFolderOfATreePatternLosesOneBackslashAtEachEnd) {
    EXPECT_EQ(WrittenRecursiveFolder("\\sub\\*.*"), "sub");
    EXPECT_EQ(WrittenRecursiveFolder("\\\\\\*.*"), "\\");
    EXPECT_EQ(WrittenRecursiveFolder("/*.*"), "");
    EXPECT_EQ(WrittenRecursiveFolder("C:\\Data\\Notes\\*.*"), "C:\\Data\\Notes");
}
