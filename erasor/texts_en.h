// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
// English texts of Erasor's language module (Erasor.ENU).
#define TXT_TForm1 "Uninstall"
#define TXT_Label1 "Uninstall of"
#define TXT_LabelProjName "Project xxx"
#define TXT_Label2 "Select please:"
#define TXT_ButtonDeinstall "Uninstall now"
#define TXT_Button2 "Cancel"
#define TXT_NoParentFolders "Dont use "".."" in section [DelFiles]."
#define TXT_ConfirmRemoval "Sure to uninstall\r%s\rnow?"
#define TXT_FileInUse "File %s\ris currently in use. You can not  delete it now.\rClose any application using this file\rand be sure you are permitted to perform uninstall!"
#define TXT_DeletingFiles "Deleting files in"
#define TXT_WrongDir "wrong Dir=%s"
#define TXT_DeletingGroups "Deleting Proggroup(s)"
#define TXT_RemovingRegistry "Removing Registry-Entries"
#define TXT_NoParameters "empty Parms - nothing uninstalled"
#define TXT_CopyFailed "%s -> %s failed - nothing uninstalled"
#define TXT_AboutHead2 "Uninstaller"
#define TXT_AboutHelp "&Help"
// clang-format on
