#pragma once
// The monkey: a seeded stream of real input (clicks anywhere and on buttons,
// double clicks, Esc, Enter, Tab, F3, Alt+F4, the close box, drags on a tree)
// thrown at whichever window of a program is in front, as an impatient person
// would. The same seed gives the same stream of choices.
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace robot {

class Monkey {
public:
    // Confirming a folder chooser (OK, Enter, a new folder) is allowed only
    // while its selected folder lies below one of the safe folders.
    Monkey(std::uint32_t seed, std::vector<std::string> safeFolders);

    // Throws up to count events at the process; stops early when it has ended
    // or stopped answering.
    // Gives the number of events thrown.
    int Run(DWORD processId, int count);

    // One line per event, and the texts of the message boxes met.
    const std::vector<std::string>& Log() const { return log_; }
    const std::vector<std::string>& Boxes() const { return boxes_; }

private:
    void Throw(HWND window);
    bool ChooserConfirmsSafely(HWND window) const;
    int Below(int limit) { return int(random_() % std::uint32_t(limit)); }
    POINT PointIn(const RECT& area);

    std::mt19937 random_;
    std::vector<std::string> safeFolders_;
    std::vector<std::string> log_;
    std::vector<std::string> boxes_;
};

// The process's visible window that takes input (a modal box before its owner); nullptr when none.
HWND FrontWindow(DWORD processId);
// Whether every visible window of the process answers a message within the time.
bool Answering(DWORD processId, DWORD milliseconds = 5000);

}  // namespace robot
