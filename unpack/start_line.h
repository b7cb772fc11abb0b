#pragma once
// What the Start flow runs after extracting: the command of "StartLine.txt"
// with its § placeholders, or the installer, started through the shell and
// waited for without time limit.
#include <windows.h>

#include <string>
#include <vector>

// A placeholder name and the routine that yields its value.
struct TSubstitution {
    std::string Name;
    std::string (*Value)();
};

// The start line's placeholders: ExeDrive, ExePath, CD and TempDir.
const std::vector<TSubstitution>& StartLinePlaceholders();

// Replaces § + name + § by the name's value from the table (names compared
// without case, a "<" at the end of a name dropped); an unknown name stays as
// the bare name; §§ gives one §.
std::string ExpandPlaceholders(const std::string& text, const std::vector<TSubstitution>& table);

// Starts file through the shell with its default action, parameters and its
// own folder as working folder, and waits until the process has ended.
void StartAndWait(const std::string& file, const std::string& parameters, HWND owner);
// Opens a file or document with the verb "open" and waits for the process
// the shell reports; a failure is shown with the system's error text.
void OpenAndWait(const std::string& command, HWND owner);

class TArchive;

// Runs the command of the archive's "StartLine.txt" for the extraction
// folder; false when the archive has no such entry. An empty first line
// starts nothing.
bool RunStartLine(const std::string& folder, TArchive& archive, HWND owner);
