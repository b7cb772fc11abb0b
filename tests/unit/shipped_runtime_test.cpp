// The shipped programs replace the runtime's throw helpers with light ones; a
// program fault must still raise an exception that the programs' handlers
// catch, with the runtime's text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "program_paths.h"

namespace {

TEST(ShippedRuntimeTest, ContainerMisuseRaisesACatchableException) {
    const std::string program = ExeDir() + "misuse_runtime.exe";
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    DWORD exitCode = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Otherwise the number of the first misuse that was not caught as expected.
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace
