#include "scoped_resources.h"

#include <gtest/gtest.h>

#include <utility>

#include "temp_folder.h"

namespace {

bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

}  // namespace

// A handle has one owner at a time and is closed exactly once, by the last one.
TEST(ScopedResourcesTest, HandleOwnerClosesOnceAndHandsOverOnMove) {
    const HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const HANDLE second = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(first && second);
    {
        TKernelHandle owner(first);
        TKernelHandle taker(std::move(owner));
        EXPECT_FALSE(owner.Valid());
        EXPECT_EQ(taker.Get(), first);
        EXPECT_TRUE(IsOpen(first));

        taker.Reset(second);
        EXPECT_FALSE(IsOpen(first));
        EXPECT_TRUE(IsOpen(second));

        owner = std::move(taker);
        EXPECT_FALSE(taker.Valid());
        EXPECT_TRUE(IsOpen(second));
    }
    EXPECT_FALSE(IsOpen(second));
}

// A failed open is the kind's "none", so nothing is closed for it; a registry
// key is given back with the registry's own call.
TEST(ScopedResourcesTest, EachKindKnowsItsNoneAndItsClose) {
    TempFolder tmp;
    EXPECT_FALSE(TFileHandle(CreateFileA((tmp / "missing.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr))
                     .Valid());
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(TFindHandle(FindFirstFileA((tmp / "missing\\*").c_str(), &data)).Valid());
    EXPECT_FALSE(TKernelHandle(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0)).Valid());

    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &opened), ERROR_SUCCESS);
    const auto query = [](HKEY key) {
        return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    };
    {
        const TRegistryKey key(opened);
        EXPECT_EQ(query(key.Get()), ERROR_SUCCESS);
    }
    EXPECT_EQ(query(opened), ERROR_INVALID_HANDLE);
}
