#include "program_paths.h"

const TString& ExePath() {
    static const TString path = [] {
        TCHAR buffer[MAX_PATH + 1] = {};
        GetModuleFileName(nullptr, buffer, MAX_PATH);
        return TString(buffer);
    }();
    return path;
}

const TString& ExeDir() {
    static const TString folder = ExePath().substr(0, ExePath().find_last_of(TEXT("\\/:")) + 1);
    return folder;
}
