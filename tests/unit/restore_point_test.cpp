// System restore points: the request record handed to the system restore
// library, and the calls on a system whose library may be missing.
#include "restore_point.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RestorePointTest, BeginRequestCarriesTheDescriptionInUtf16CutTo255) {
    static_assert(sizeof(TRestorePointRequest) == 4 + 4 + 8 + 512, "packed RESTOREPOINTINFOW");
    static_assert(sizeof(TRestorePointStatus) == 4 + 8, "packed STATEMGRSTATUS");

    const TRestorePointRequest umlauts = BeginRestorePointRequest("Bücher \xA9 2.0");  // code page 1252
    EXPECT_EQ(umlauts.EventType, 100u);
    EXPECT_EQ(umlauts.RestorePointType, 0u);
    EXPECT_EQ(umlauts.SequenceNumber, 0);
    EXPECT_EQ(std::wstring(umlauts.Description), L"B\u00FCcher \u00A9 2.0");

    const TRestorePointRequest longOne = BeginRestorePointRequest(std::string(300, 'x'));
    EXPECT_EQ(std::wstring(longOne.Description), std::wstring(255, L'x'));
}

TEST(RestorePointTest, BeginAndEndGoThroughWithoutEffectOnTheInstallation) {
    // Wine's library refuses or accepts; the substitute accepts. Either way the
    // calls return and an end with the begun number follows.
    std::int64_t sequence = -1;
    BeginRestorePoint("Kestrel Test", sequence);
    EXPECT_GE(sequence, 0);
    EndRestorePoint(sequence);
}

}  // namespace
