// Shows the folder chooser for the end-to-end tests and records each answer.
// Command line: RESULT_FILE PRESET_FOLDER [RUNS]. Each run appends one line
// "result|Directory|Width|Height" (result 1 for OK, 0 otherwise) to RESULT_FILE.
#include "application.h"
#include "command_line.h"
#include "folder_chooser.h"

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application.Initialize();
    const std::string resultFile = ParamStrOf(1);
    const int runs = ParamStrOf(3).empty() ? 1 : std::stoi(ParamStrOf(3));
    TDirDlg chooser;
    chooser.Caption = "Zielordner:";
    for (int run = 0; run < runs; ++run) {
        chooser.Directory = ParamStrOf(2);
        const bool chosen = chooser.Execute();
        if (FILE* out = std::fopen(resultFile.c_str(), "ab")) {
            std::fprintf(out, "%d|%s|%d|%d\r\n", chosen ? 1 : 0, chooser.Directory.c_str(), chooser.Width,
                         chooser.Height);
            std::fclose(out);
        }
    }
    return 0;
}
