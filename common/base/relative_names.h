#pragma once
// Names that come from an archive, a download list or a script and are joined
// to a folder the program owns.
#include <string>
#include <string_view>

// A relative name that stays inside the folder it is joined to: no drive, no
// leading backslash or slash, no level made only of dots, no colon.
bool StaysInsideFolder(const std::string& name);

// Whether one level of a name (code page 1252, no backslash) opens a device
// wherever it is placed: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9
// (also with the superscript digits one to three), CONIN$ and CONOUT$, in
// any letter case, with any extension and blanks before it.
bool IsDeviceName(std::string_view level);

// Whether any level of a name is a device name.
bool NamesADevice(std::string_view name);

// Why a relative name from the network may not become a file below a folder.
enum class TNameFault {
    None,
    Outside,     // leaves the folder (StaysInsideFolder)
    Device,      // a level is a device name
    Characters,  // a character Windows refuses in names, a control character, or a level ending in a dot or blank
    TooLong,     // a level longer than 255 characters, or the whole longer than 259
};
TNameFault NameFaultOf(const std::string& name);
