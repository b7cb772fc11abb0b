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

// The real display the application object lends the funnel at start: the
// system message box, or the dialog above.
int ShowMessageRequest(const TMessageRequest& request);

// A box captioned with the program's title and owned by the application's
// window, as the platform shows unhandled errors (style MB_ICONHAND) and
// start-up failures; no tag or "!" handling.
int ShowApplicationBox(const TString& text, UINT style);

// The platform's error display for an error a window did not handle: a stop
// box with the application title and OK.
int ShowErrorBox(const TString& text, HWND owner = nullptr);

// The framework dialogs, with translatable button captions.
// Cancel (2) or Ignore (5); application title, centred on the main window.
int AskCancelIgnore(const TString& text);
// Yes 6, No 7, Cancel 2, All 8 and, when withRetry, Retry 4; caption "Bestätigung".
int AskCopyConfirm(const TString& text, bool withRetry);
// text + " nicht kopiert!" with OK: 1, or 2 when closed without OK.
int ReportNotCopied(const TString& text);
// Question icon, caption "Bestätigen", the given buttons (results as above).
int ConfirmDialog(const TString& text, const std::vector<int>& buttons);
