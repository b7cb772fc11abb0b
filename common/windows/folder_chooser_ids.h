// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#ifndef KESTREL_FOLDER_CHOOSER_IDS_H
#define KESTREL_FOLDER_CHOOSER_IDS_H
// Resource numbers of the folder chooser's window (controls prefixed, as the
// programs name their own controls alike); a language module carries
// the same numbers with its own texts.

#define IDD_TFormDirSel 64700

#define IDC_DirSel_LabelDirectory 64701
#define IDC_DirSel_ShellTreeView1 64702
#define IDC_DirSel_SpeedButton1 64703
#define IDC_DirSel_PanelNewFolder 64704
#define IDC_DirSel_LabelNewFolder 64705
#define IDC_DirSel_EditNewFolder 64706
#define IDC_DirSel_BitBtnCancel 64707
#define IDC_DirSel_BitBtnOK 64708
// Command of the tree's pop-up menu item.
#define IDM_NewFolderMenu 64709

#define IDS_NewFolderMenu 64720
#define IDS_NewFolderName 64721
#define IDS_NewFolderHint 64722
#define IDS_FolderNotCreated 64723
#define IDS_NewFolderField 64724

#endif
// clang-format on
