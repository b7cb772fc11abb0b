// The robot's waits for a window: one that finds nothing keeps, for the
// test's assertion, what it waited for and what the process showed instead.
#include "robot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A shown top-level window of this process with one labelled button.
class ShownWindow {
public:
    ShownWindow() {
        window_ = CreateWindowExA(0, "STATIC", "Robot Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240, 120, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        CreateWindowExA(0, "BUTTON", "Weiter", WS_CHILD | WS_VISIBLE, 10, 10, 90, 24, window_, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    }
    ~ShownWindow() { DestroyWindow(window_); }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

TEST(RobotWaitTest, AMissNamesTheWantedWindowAndTheWindowsShownAndAFindClearsIt) {
    {
        const ShownWindow shown;
        ASSERT_NE(shown.Handle(), nullptr);

        EXPECT_EQ(robot::WaitForWindow(GetCurrentProcessId(), "Nicht da", "", 100), nullptr);
        std::string report = robot::LastWaitReport();
        for (const char* part : {"window captioned \"Nicht da\"", "\"Robot Probe\"", "[Button] \"Weiter\""})
            EXPECT_NE(report.find(part), std::string::npos) << part << " in:\n" << report;

        EXPECT_EQ(robot::WaitForDialogOtherThan(GetCurrentProcessId(), {shown.Handle()}, 100), nullptr);
        report = robot::LastWaitReport();
        EXPECT_NE(report.find("dialog other than the 1 known windows"), std::string::npos) << report;

        // A program started by another: found by caption in any process.
        EXPECT_EQ(robot::WaitForWindow(robot::kAnyProcess, "Robot Probe", "", 100), shown.Handle());
        EXPECT_EQ(robot::LastWaitReport(), "");
    }

    // A miss of a robot thread beside the test is that thread's.
    std::thread beside([] { robot::WaitForWindow(GetCurrentProcessId(), "Nicht da", "", 50); });
    beside.join();
    EXPECT_EQ(robot::LastWaitReport(), "");
}

}  // namespace
