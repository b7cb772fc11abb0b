#pragma once
// System error texts, the shell's open action, a window's text and GDI helpers.
#include "tstring.h"

// True when NTFS makes 8.3 names: NtfsDisable8dot3NameCreation is 0 or missing.
bool Is8dot3Enabled();

// The system's message text for an error number (without the trailing line
// break), or the number in decimal when the system has none.
TString SysErrorText(DWORD error);
TString SysErrorText();  // of GetLastError

// Opens file with its default action, working folder the file's folder;
// the shell's result (above 32 on success).
int ShellOpen(HWND owner, const TString& file, const TString& parameters, int showCommand);

// The title of a window, or the text of a control.
TString WindowText(HWND window);

// Fills rect with a solid brush of colour.
void FillRectColor(HDC dc, const RECT& rect, COLORREF colour);
// Deletes a GDI object unless the handle is 0; failure raises "deleteObject gescheitert".
void DeleteGdiObject(HGDIOBJ object);
