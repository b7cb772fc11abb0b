// A language module carries every text of its program's string table, each
// with the same placeholders, so nothing a box fills in goes missing in English.
#include "program_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using TTexts = std::map<unsigned, std::wstring>;

BOOL CALLBACK AddBlock(HMODULE from, LPCWSTR, LPWSTR name, LONG_PTR out) {
    // Each block holds 16 counted texts; block n starts at id (n - 1) * 16.
    const unsigned block = unsigned(reinterpret_cast<ULONG_PTR>(name));
    HRSRC found = FindResourceW(from, name, reinterpret_cast<LPCWSTR>(RT_STRING));
    const wchar_t* at = found ? static_cast<const wchar_t*>(LockResource(LoadResource(from, found))) : nullptr;
    for (unsigned i = 0; at && i < 16; ++i) {
        const unsigned length = *at++;
        if (length) (*reinterpret_cast<TTexts*>(out))[(block - 1) * 16 + i] = std::wstring(at, length);
        at += length;
    }
    return TRUE;
}

// The string table of a module: id -> text (UTF-16, as stored).
TTexts StringTable(HMODULE module) {
    TTexts texts;
    EnumResourceNamesW(module, reinterpret_cast<LPCWSTR>(RT_STRING), AddBlock, reinterpret_cast<LONG_PTR>(&texts));
    return texts;
}

// The numbered placeholders a text fills in.
std::set<wchar_t> Placeholders(const std::wstring& text) {
    std::set<wchar_t> numbers;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == L'%' && text[i + 1] >= L'1' && text[i + 1] <= L'9') numbers.insert(text[i + 1]);
    return numbers;
}

TEST(LanguageModuleTexts, EveryTextHasAnEnglishOneWithTheSamePlaceholders) {
    for (const auto& [program, language] : {std::pair{"Setup.exe", "Setup.ENU"}, {"Erasor.exe", "Erasor.ENU"}}) {
        SCOPED_TRACE(language);
        HMODULE german = LoadLibraryExA((ExeDir() + program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        HMODULE english = LoadLibraryExA((ExeDir() + language).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(german, nullptr) << program;
        ASSERT_NE(english, nullptr) << language;
        const auto germanTexts = StringTable(german);
        const auto englishTexts = StringTable(english);
        EXPECT_FALSE(germanTexts.empty());
        for (const auto& [id, text] : germanTexts) {
            const auto found = englishTexts.find(id);
            if (found == englishTexts.end()) {
                ADD_FAILURE() << "no English text " << id;
                continue;
            }
            EXPECT_EQ(Placeholders(found->second), Placeholders(text)) << "text " << id;
        }
        FreeLibrary(english);
        FreeLibrary(german);
    }
}

}  // namespace
