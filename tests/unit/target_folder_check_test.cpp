/*
 * Checks which target folders AcceptTargetFolder turns down and that a refusal shows exactly one
 * box, while an accepted folder shows none. RecordedBoxes answers and records the boxes, and the
 * refused folders are partly the machine's real shell folders.
 */
#include "target_folder_check.h"

#include "message_boxes.h"
#include "recorded_boxes.h"
#include "program_paths.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ShellFolder(int id) {
    char path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "";
}

}  // namespace

TEST(TargetFolderCheckTest, AFolderOfWindowsOrOfEveryProgramIsRefusedWithTheFolderNamed) {
    RecordedBoxes boxes(RecordedBoxes::Always(IDOK));
    const std::string programs = ShellFolder(CSIDL_PROGRAM_FILES);
    ASSERT_FALSE(programs.empty());
    // %s takes the folder as the caller wrote it: "c:" gives "nicht in\rc:\rwählen".
    const std::string refusal = "nicht in\r%s\rwählen";
    for (const std::string& folder : {programs, programs + "\\", std::string("C:\\"), std::string("c:"), WinDir(),
                                      ShellFolder(CSIDL_PROGRAMS), ShellFolder(CSIDL_PERSONAL)}) {
        // Emptied for each folder, so that Texts() holds this round's box alone.
        boxes.asked.clear();
        EXPECT_FALSE(AcceptTargetFolder(folder, refusal, nullptr)) << folder;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"nicht in\r" + folder + "\rwählen"});
    }
    boxes.asked.clear();
    for (const std::string& folder :
         {programs + "\\Acme Editor", programs + "\\Acme\\Editor\\", std::string("C:\\Acme"), std::string("Acme")})
        EXPECT_TRUE(AcceptTargetFolder(folder, refusal, nullptr)) << folder;
    EXPECT_TRUE(boxes.asked.empty());
}
