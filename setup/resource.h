// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#pragma once
// Resource numbers of Setup; a language module uses the same numbers.

#define IDD_TForm1 100
#define IDD_TFormSubProj 200

#define IDC_BitBtn1 101

#define IDC_LabelProject 201
#define IDC_LabelPath 202
#define IDC_EditTargetFolder 203
#define IDC_BitBtnTargetFolder 204
#define IDC_ProgressBar1 205
#define IDC_LabelProgress 206
#define IDC_LabelFileNames 207
#define IDC_BitBtnInstallNow 208
#define IDC_BitBtnCancel 209
#define IDC_BitBtnOK 210
#define IDC_SpeedButtonAboutSetup 211
#define IDC_SpeedButtonAboutProj 212
#define IDC_MemoHint 213
#define IDC_Edit1 214

// String-table texts of the project window.
#define IDS_FileCopying 65200
#define IDS_CheckedUnchanged 65203
#define IDS_Updated 65204
#define IDS_FileSingular 65205
#define IDS_FilePlural 65206
#define IDS_SetAside 65207
#define IDS_SelectTargetFolder 65230
#define IDS_SetupCompleted 65231
// Hints of the two About buttons (a dialog layout cannot carry hints).
#define IDS_HintAboutSetup 65240
#define IDS_HintAboutProj 65241
// A target folder that belongs to Windows or to every program.
#define IDS_ProtectedTargetFolder 65242

// Messages and questions of the installation.
#define IDS_CancelQuestion 65248
#define IDS_CopiedFiles 65249
#define IDS_Continue 65250
#define IDS_NotFullyInstalled 65251
#define IDS_NewerCopyAnyway 65252
#define IDS_ReplaceAssociation 65253
#define IDS_PartFailed 65254
#define IDS_FileInUse 65255
#define IDS_Needs83 65256
#define IDS_Restart83 65257
#define IDS_DiskSpace 65258
#define IDS_ShowSetAside 65259
#define IDS_FontNotInstalled 65260
#define IDS_AssociationFaulty 65261
#define IDS_LinkPathTooLong 65262
#define IDS_RestorePointBegin 65263
#define IDS_RestorePointEnd 65264
#define IDS_SectionFolderNotMade 65265
#define IDS_SectionListNotFound 65266
#define IDS_SectionFileNotCopied 65267
#define IDS_SectionNotCopied 65268
#define IDS_FindingUnused 65269
#define IDS_ScriptNotFound 65270
#define IDS_SectionListNotLoaded 65271

// The download messages.
#include "download_text_ids.h"

#define IDI_MAINICON 1
// clang-format on
