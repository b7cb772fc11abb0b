// The wide (UTF-16) build of the registry notation and Erasor's placeholder dialect.
#include "registry_placeholders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "registry_notation.h"

namespace {

const wchar_t kSuiteKey[] = L"Software\\KestrelTest\\WidePlaceholders";

// Ph(L"Exe") becomes %§U\Software\KestrelTest\WidePlaceholders\Exe%, where U stands for
// HKEY_CURRENT_USER.
std::wstring Ph(const std::wstring& below) { return L"%§U\\Software\\KestrelTest\\WidePlaceholders\\" + below + L"%"; }

class RegistryWideTest : public testing::Test {
protected:
    void SetUp() override {
        // Clears what an aborted run may have left, so that "Missing" really is missing.
        Clean();
        // Must be read before the next line replaces it; TearDown puts it back for later tests.
        savedNode_ = RegistryNode();
        SetRegistryNode(L"KestrelTest");
        Set(L"Exe", L"C:\\Programme\\Grüße ☃\\app.exe");
        Set(L"Bin", L"C:\\Programs\\App\\bin");
        Set(L"Percent", L"50%%");
    }
    void TearDown() override {
        Clean();
        SetRegistryNode(savedNode_);
    }
    // Writes the default value of the subkey, which RegSetKeyValueW creates if needed. The size is
    // in bytes and includes the terminating null.
    static void Set(const std::wstring& below, const std::wstring& text) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kSuiteKey) + L"\\" + below).c_str(), nullptr, REG_SZ,
                                  text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    static void Clean() {
        // The shared object is told to close its key before the tree is deleted. The result of the
        // deletion is ignored because the tree may not exist yet.
        SharedRegistry().CloseKey();
        RegDeleteTreeW(HKEY_CURRENT_USER, kSuiteKey);
    }

private:
    std::wstring savedNode_;
};

TEST_F(RegistryWideTest, UninstallerDialectGivesFoldersAndHasNoParentSteps) {
    // A trailing "\" or "<" inside the placeholder yields the folder without a closing backslash,
    // "%+" adds quotes, and a missing key gives empty text. ".." stays as written. "%%" becomes
    // "%" in the stored value too: "50%%" plus " 100%%" gives "50% 100%".
    const std::pair<std::wstring, std::wstring> cases[] = {
        {Ph(L"Exe"), L"C:\\Programme\\Grüße ☃\\app.exe"},
        {Ph(L"Exe\\"), L"C:\\Programme\\Grüße ☃"},
        {Ph(L"Exe<") + L"\\x.dll", L"C:\\Programme\\Grüße ☃\\x.dll"},
        {L"%§WidePlaceholders\\Exe<%", L"C:\\Programme\\Grüße ☃"},  // plain name below the node
        {Ph(L"Bin") + L"\\..\\data", L"C:\\Programs\\App\\bin\\..\\data"},
        {L"%+" + Ph(L"Exe").substr(1), L"\"C:\\Programme\\Grüße ☃\\app.exe\""},
        {Ph(L"Percent") + L" 100%%", L"50% 100%"},
        {L"[" + Ph(L"Missing") + L"]", L"[]"},
        {L"[" + Ph(L"Missing<") + L"]", L"[]"},
    };
    for (const auto& [input, expected] : cases) {
        // Expansion works in place, so the constant table entry is copied first.
        std::wstring text = input;
        ExpandRegistryPlaceholdersUninstaller(text);
        EXPECT_EQ(text, expected);
    }
}

TEST_F(RegistryWideTest, PathOperationsKeepUtf16Text) {
    const std::wstring path = L"U\\Software\\KestrelTest\\WidePlaceholders\\Written";
    WriteRegString(path, L"Name", L"Ωmega ☃");
    EXPECT_EQ(ReadRegString(path, L"Name", L"-"), L"Ωmega ☃");
    // Reading a missing value returns the default 17 and also creates the key, which the direct
    // open below proves.
    EXPECT_EQ(ReadRegInteger(path + L"\\New", L"Count", 17), 17);
    HKEY created;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KestrelTest\\WidePlaceholders\\Written\\New", 0, KEY_READ,
                            &created),
              ERROR_SUCCESS);
    RegCloseKey(created);
}

}  // namespace
