#pragma once
// The folder chooser: a modal window with a tree of the computer's drives and
// folders, in which the user picks a folder and may create new ones.
#include "forms.h"
#include "tstring.h"

class TDirDlg {
public:
    explicit TDirDlg(TForm* owner = nullptr) : owner_(owner) {}

    TString Caption;
    // In: the preset folder. Out: the tree's folder with a trailing backslash
    // (also after Cancel; empty when the computer itself was selected).
    TString Directory;
    // Font size in points for the window; 0 keeps the designed font.
    int FontSize = 0;
    // Window size, updated with the last size after each Execute.
    int Width = 350;
    int Height = 400;
    bool NewFolderVisible = true;
    // Last position of the window.
    int Top = 0;
    int Left = 0;

    // Shows the window modally; true when it was closed with OK.
    bool Execute();

private:
    TForm* owner_;
};
