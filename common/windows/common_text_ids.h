// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#ifndef KESTREL_COMMON_TEXT_IDS_H
#define KESTREL_COMMON_TEXT_IDS_H
// String-table numbers of the texts the common units show; every program
// carries them, a language module with its own texts. %1, %2, … stand for
// the parts the code fills in.

// About box.
#define IDS_AboutHelpButton 64900
#define IDS_AboutHintWWW 64901
#define IDS_AboutHintEMail 64902
// The file handler's overwrite question and its other boxes.
#define IDS_OverwriteNewer 64903
#define IDS_OverwriteOtherSize 64904
#define IDS_OverwriteQuestion 64905
#define IDS_PlaceholderNotUpdated 64906
#define IDS_NotCopied 64907
#define IDS_NotFound 64908
// Fonts and downloads.
#define IDS_FontNotRenamed 64909
#define IDS_FontNotCopied 64910
#define IDS_FontResourceNotMade 64911
#define IDS_FontNotAdded 64912

#endif
// clang-format on
