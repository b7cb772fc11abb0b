// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
// German texts of Erasor's window layout and string table.
#define TXT_TForm1 "Deinstallation"
#define TXT_Label1 "Deinstallation von"
#define TXT_LabelProjName "Projekt xxxx"
#define TXT_Label2 "Bitte wählen Sie:"
#define TXT_ButtonDeinstall "Deinstallieren"
#define TXT_Button2 "Abbrechen"
#define TXT_NoParentFolders "innerhalb von Löschanweisungen ist "".."" nicht erlaubt."
#define TXT_ConfirmRemoval "Wollen Sie\r%s\rwirklich entfernen?"
#define TXT_FileInUse "Die Datei %s\rwird im Moment benutzt oder darf von Ihnen nicht gelöscht werden.\rBeenden Sie erst alle laufenden Programme\rund vergewissern Sie sich, dass Sie berechtigt sind,\rdiese Deinstallation auszuführen!"
#define TXT_DeletingFiles "Löschen der Dateien in"
#define TXT_WrongDir "Angabe Dir=%s\rfehlerhaft"
#define TXT_DeletingGroups "Löschen der Programmgruppe(n)"
#define TXT_RemovingRegistry "Entfernen der Registry-Einträge"
#define TXT_NoParameters "keine Parameter angegeben - nichts deinstalliert"
#define TXT_CopyFailed "%s -> %s gescheitert - nichts deinstalliert"
#define TXT_AboutHead2 "Deinstallationsmodul"
#define TXT_AboutHelp "&Hilfe"
// clang-format on
