#pragma once
// Installation of TrueType fonts into the Windows font folder.
#include "tstring.h"

class TFileHandler;

// Copies fontFile to WinDir + "Fonts\" (mode 3, through handler or, when null,
// SharedFileHandler) unless an equally new copy is there, adds the font to
// the system and records it as "fontName (TrueType)" where the Windows
// version expects it. True when the font was added or was already up to date;
// false when the source is missing or a step failed (reported with MsgInfo).
bool InstallFont(const TString& fontFile, const TString& fontName, TFileHandler* handler);
// The same for a given WindowsVersion code, which decides the .FOT file and
// where the font is recorded.
bool InstallFont(const TString& fontFile, const TString& fontName, TFileHandler* handler, int versionCode);

// WM_FONTCHANGE broadcasts InstallFont has posted in this process; it posts
// one after each real copy.
int FontChangeBroadcasts();
