/*
 * Feeds hand-built system facts to ClassifyWindows and checks both the code that comes back and
 * the text WindowsNames holds at that index. Since the classification works on plain data, old
 * systems can be tested without running them; two builders fill in the facts for the 9x and NT
 * families. The last two tests query the running system instead and assert ranges and relations
 * rather than one fixed version.
 */
#include "windows_version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TWindowsFacts Family9x(DWORD minor, const char* product) {
    TWindowsFacts facts;
    facts.VersionKnown = true;
    facts.PlatformId = VER_PLATFORM_WIN32_WINDOWS;
    facts.Major = 4;
    facts.Minor = minor;
    facts.ProductName = product;
    return facts;
}

TWindowsFacts FamilyNt(DWORD major, DWORD minor, const std::string& product, bool is64Bit = false,
                       bool keyOpened = true) {
    TWindowsFacts facts;
    facts.VersionKnown = true;
    facts.PlatformId = VER_PLATFORM_WIN32_NT;
    facts.Major = major;
    facts.Minor = minor;
    facts.ProductName = product;
    facts.NtKeyOpened = keyOpened;
    facts.Is64Bit = is64Bit;
    return facts;
}

}  // namespace

TEST(UtilitiesWindowsVersionTest, ClassificationTable) {
    struct Case {
        const char* what;
        TWindowsFacts facts;
        int code;
        const char* name;
    };
    // Name and bitness separate systems that share a version: 5.2 gives 14 for a 64-bit XP but 10
    // for Server 2003 in either width. The last row pins a length limit: 75 filler characters plus
    // "WINDOWS XP" make 85, the first 79 end in "WIND", so XP is not recognised and the result is
    // 10.
    const Case cases[] = {
        {"query failed", TWindowsFacts{}, 1, "?"},
        {"Win32s",
         [] {
             TWindowsFacts f;
             f.VersionKnown = true;
             return f;
         }(),
         1, "?"},
        {"95", Family9x(0, "Microsoft Windows 95"), 3, "95"},
        {"98", Family9x(10, "Microsoft Windows 98"), 4, "98"},
        {"ME by name before minor", Family9x(90, "Microsoft Windows ME"), 6, "ME"},
        {"ME in lower case", Family9x(90, "microsoft windows me"), 6, "ME"},
        {"NT key missing", FamilyNt(5, 1, "Microsoft Windows XP", false, false), 7, "NT"},
        {"NT 4 with key", FamilyNt(4, 0, "Microsoft Windows NT"), 1, "?"},
        {"2000", FamilyNt(5, 0, "Microsoft Windows 2000"), 8, "2000"},
        {"XP", FamilyNt(5, 1, "Microsoft Windows XP"), 9, "XP"},
        {"XP 64", FamilyNt(5, 2, "Microsoft Windows XP", true), 14, "XP (64 Bit)"},
        {"2003", FamilyNt(5, 2, "Microsoft Windows Server 2003"), 10, "2003"},
        {"2003 64", FamilyNt(5, 2, "Microsoft Windows Server 2003 R2", true), 10, "2003"},
        {"Vista", FamilyNt(6, 0, "Windows Vista (TM) Ultimate"), 11, "Vista (32-Bit)"},
        {"Vista 64", FamilyNt(6, 0, "Windows Vista (TM) Business", true), 15, "Vista (64-Bit)"},
        {"2008", FamilyNt(6, 0, "Windows Server (R) 2008 Standard"), 12, "2008 (32 Bit)"},
        {"2008 64", FamilyNt(6, 0, "Windows Server (R) 2008 Enterprise", true), 16, "2008 (64-Bit)"},
        {"7", FamilyNt(6, 1, "Windows 7 Professional"), 13, "7 (32-Bit)"},
        {"7 64", FamilyNt(6, 1, "Windows 7 Ultimate", true), 17, "7 (64 Bit)"},
        {"2008 R2 is 6.1", FamilyNt(6, 1, "Windows Server 2008 R2 Standard", true), 17, "7 (64 Bit)"},
        {"higher minor", FamilyNt(6, 3, "Windows 8.1 Pro"), 13, "7 (32-Bit)"},
        {"major 10", FamilyNt(10, 0, "Windows 10 Pro", true), 1, "?"},
        {"name beyond 79 characters", FamilyNt(5, 1, std::string(75, 'x') + "WINDOWS XP"), 10, "2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int code = ClassifyWindows(c.facts);
        EXPECT_EQ(code, c.code);
        // Has to be fatal and come before the lookup, as a code outside 0 to 17 would index
        // WindowsNames out of bounds.
        ASSERT_TRUE(code >= 0 && code <= 17);
        EXPECT_STREQ(WindowsNames[code], c.name);
    }
}

TEST(UtilitiesWindowsVersionTest, NamesOfCodesNeverProduced) {
    // These entries keep the numbering in place: dropping one would shift the names of the codes
    // after it.
    EXPECT_STREQ(WindowsNames[0], "");
    EXPECT_STREQ(WindowsNames[2], "3");
    EXPECT_STREQ(WindowsNames[5], "98SE");
}

TEST(UtilitiesWindowsVersionTest, FactsOfTheRunningSystem) {
    const TWindowsFacts facts = ReadWindowsFacts();
    EXPECT_TRUE(facts.VersionKnown);
    EXPECT_EQ(facts.PlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_TRUE(facts.NtKeyOpened);
    EXPECT_FALSE(facts.ProductName.empty());
    EXPECT_GE(facts.Major, 5u);
    const int code = WindowsVersion();
    // Code 1 is accepted because a system newer than the known ones, like 10.0 in the table, is
    // classified as unknown.
    EXPECT_TRUE(code == 1 || (code >= 7 && code <= 17)) << code;
}

TEST(UtilitiesWindowsVersionTest, IsWow64OnlyFor32BitProcessesOn64BitWindows) {
    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    // GetNativeSystemInfo reports the real processor even to a 32-bit process under WOW64, where
    // GetSystemInfo would report x86.
    const bool windows64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                           native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    EXPECT_EQ(IsWow64(), windows64 && sizeof(void*) == 4);
}
