#pragma once
// The stop flag, system error texts, the shell's open action and GDI helpers.
#include "tstring.h"

// Set by cancel buttons and Cancel answers; polled by every copy and delete loop.
extern bool AbortRequested;
// Lets pending window messages be processed, then gives AbortRequested.
bool PollAbort();

// True when NTFS makes 8.3 names: NtfsDisable8dot3NameCreation is 0 or missing.
bool Is8dot3Enabled();

// The system's message text for an error number (without the trailing line
// break), or the number in decimal when the system has none.
TString SysErrorText(DWORD error);
TString SysErrorText();  // of GetLastError

// Opens file with its default action, working folder the file's folder;
// the shell's result (above 32 on success).
int ShellOpen(HWND owner, const TString& file, const TString& parameters, int showCommand);

// Fills rect with a solid brush of colour.
void FillRectColor(HDC dc, const RECT& rect, COLORREF colour);
// Deletes a GDI object unless the handle is 0; failure raises "deleteObject gescheitert".
void DeleteGdiObject(HGDIOBJ object);
