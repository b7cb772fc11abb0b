#pragma once
// The notice box: a modal message window with one OK button and no icon,
// captioned with the application title and centred on the main window.
#include "tstring.h"

// Returns when the user has closed the window.
void ShowNotice(const TString& text);
