// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#pragma once
// Resource numbers of Unpack.

#define IDD_TForm1 100

#define IDC_Memo1 101
#define IDC_ProgressBar1 102
#define IDC_BitBtnUnpack 103
#define IDC_BitBtnCancel 104
#define IDC_BitBtnStart 105
#define IDC_SpeedButton1 106

#define IDI_MAINICON 1

// The box for a damaged or incomplete installer, in both languages.
#define IDS_InstallerDamaged 200
#define IDS_InstallerDamagedGerman 201
// clang-format on
