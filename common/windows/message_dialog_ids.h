// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#ifndef KESTREL_MESSAGE_DIALOG_IDS_H
#define KESTREL_MESSAGE_DIALOG_IDS_H
// String-table numbers of the message dialog's captions; a language module
// carries the same numbers with its own texts.

#define IDS_MsgDlgYes 64800
#define IDS_MsgDlgNo 64801
#define IDS_MsgDlgCancel 64802
#define IDS_MsgDlgAll 64803
#define IDS_MsgDlgRetry 64804
#define IDS_MsgDlgIgnore 64805
#define IDS_MsgDlgOK 64806
// Caption of the framework's confirmation dialog.
#define IDS_MsgDlgConfirm 64807
// Caption of the copy question.
#define IDS_MsgDlgConfirmation 64808

#endif
// clang-format on
