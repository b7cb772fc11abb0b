// Every shipped program carries the suite's own icon, in the sizes the
// file manager, the task bar and the title bar ask for.
#include "program_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The icon group's bytes: the same drawing in every program.
std::string IconGroup(HMODULE program) {
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
    if (!found) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return data ? std::string(data, SizeofResource(program, found)) : std::string();
}

TEST(ProgramIcon, EveryShippedProgramCarriesTheSuitesIcon) {
    std::string first;
    for (const char* name : {"Setup.exe", "Unpack.exe", "Erasor.exe", "Runcheck.exe"}) {
        SCOPED_TRACE(name);
        HMODULE program = LoadLibraryExA((ExeDir() + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(program, nullptr);
        const std::string group = IconGroup(program);
        EXPECT_FALSE(group.empty());
        if (first.empty()) first = group;
        EXPECT_EQ(group, first) << "another icon than Setup's";
        for (int size : {16, 24, 32, 48, 256}) {
            HICON icon = static_cast<HICON>(
                LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(icon, nullptr) << size;
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP picture{};
            GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof picture, &picture);
            EXPECT_EQ(picture.bmWidth, size);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
        FreeLibrary(program);
    }
}

}  // namespace
