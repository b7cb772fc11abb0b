// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
// English texts of Setup's language module (Setup.ENU).
#define TXT_TForm1 "Installation"
#define TXT_BitBtn1 "Start"
#define TXT_TFormSubProj "install subproject"
#define TXT_LabelProject "Projekt sowieso..."
#define TXT_LabelPath "install to:"
#define TXT_BitBtnInstallNow "Install now"
#define TXT_BitBtnCancel "Cancel"
#define TXT_BitBtnOK "OK"
#define TXT_FileCopying "File copying:"
#define TXT_CheckedUnchanged "checked and not changed"
#define TXT_Updated "updated"
#define TXT_FileSingular "file"
#define TXT_FilePlural "files"
#define TXT_SetAside "%s removed"
#define TXT_SelectTargetFolder "Select target Folder:"
#define TXT_SetupCompleted "Setup completed."
#define TXT_HintAboutSetup "about setup"
#define TXT_HintAboutProj "about project"
#define TXT_ProtectedTargetFolder "Cannot install into the folder\r%s\rIt belongs to Windows or to all programs.\rPlease choose a folder of its own for the program, for example a subfolder."
// clang-format on
