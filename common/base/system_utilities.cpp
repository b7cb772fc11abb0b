#include "system_utilities.h"

#include <shellapi.h>

#include "exception.h"
#include "file_utilities.h"
#include "registry_notation.h"
#include "text_utilities.h"

bool Is8dot3Enabled() {
    return ReadRegInteger(TEXT("M\\SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
                          TEXT("NtfsDisable8dot3NameCreation"), 0) == 0;
}

TString SysErrorText(DWORD error) {
    TCHAR text[1030] = {};
    const DWORD length = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                       text, 1030, nullptr);
    TString result(text, length);
    while (!result.empty() &&
           (result.back() == TEXT('\r') || result.back() == TEXT('\n') || result.back() == TEXT(' ')))
        result.pop_back();
    return result.empty() ? IntToStr(error) : result;
}

TString SysErrorText() { return SysErrorText(GetLastError()); }

int ShellOpen(HWND owner, const TString& file, const TString& parameters, int showCommand) {
    const TString folder = ExtractFilePath(file);
    const HINSTANCE result =
        ShellExecute(owner, nullptr, file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                     folder.empty() ? nullptr : folder.c_str(), showCommand);
    return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

TString WindowText(HWND window) {
    const int length = GetWindowTextLength(window);
    TString text(length + 1, TEXT('\0'));
    text.resize(GetWindowText(window, text.data(), length + 1));
    return text;
}

void FillRectColor(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteGdiObject(brush);
}

void DeleteGdiObject(HGDIOBJ object) {
    if (object && !DeleteObject(object)) throw Exception("deleteObject gescheitert");
}
