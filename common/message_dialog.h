#pragma once
// The framework's message dialog: a dialog built at run time from a text, an
// optional icon and a row of buttons whose captions are string resources
// (message_dialog_ids.h), so that a language module translates them.
#include "message_boxes.h"

// Shows the request as a modal dialog and gives the result of the button
// pressed. Esc presses Cancel (else No, else OK); the close box gives 2.
// AskCancelIgnore, ReportNotCopied and notices are centred on the main window,
// the others on the screen.
int ShowMessageDialog(const TMessageRequest& request);

// Caption of a button by its result (IDOK ... IDIGNORE, 8 for All).
TString ButtonCaption(int result);

// The application title; the program file's name without extension while none is set.
TString ApplicationTitle();
