// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#pragma once
// Resource numbers of Erasor; its language module uses the same numbers.

#define IDD_TForm1 100

#define IDC_Label1 101
#define IDC_LabelProjName 102
#define IDC_Label2 103
#define IDC_ButtonDeinstall 104
#define IDC_Button2 105
#define IDC_Button1 106
#define IDC_SpeedButton1 107
#define IDC_LabelProgress 108

// String-table texts of the removal engine.
#define IDS_NoParentFolders 65200
#define IDS_ConfirmRemoval 65223
#define IDS_FileInUse 65224
#define IDS_DeletingFiles 65225
#define IDS_WrongDir 65226
#define IDS_DeletingGroups 65228
#define IDS_RemovingRegistry 65229
#define IDS_NoParameters 65230
#define IDS_CopyFailed 65231
// Texts of the About box that the language module translates.
#define IDS_AboutHead2 65240
#define IDS_AboutHelp 65241
// clang-format on
