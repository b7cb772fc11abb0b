// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
// German texts of Setup's window layouts and string table.
#define TXT_TForm1 "Installation"
#define TXT_BitBtn1 "Installation starten"
#define TXT_TFormSubProj "Teilprojekt installieren"
#define TXT_LabelProject "Projekt sowieso..."
#define TXT_LabelPath "Installieren in:"
#define TXT_BitBtnInstallNow "jetzt installieren"
#define TXT_BitBtnCancel "Abbrechen"
#define TXT_BitBtnOK "OK"
#define TXT_FileCopying "Kopieren von Dateien:"
#define TXT_CheckedUnchanged "bzgl. Aktualität geprüft und nicht geändert"
#define TXT_Updated "aktualisiert"
#define TXT_FileSingular "Datei"
#define TXT_FilePlural "Dateien"
#define TXT_SetAside "überflüssige %s ausgesondert"
#define TXT_SelectTargetFolder "Zielordner der Installation auswählen:"
#define TXT_SetupCompleted "Setup erfolgreich beendet."
#define TXT_HintAboutSetup "Info zum Setup"
#define TXT_HintAboutProj "Info zum Projekt"
#define TXT_ProtectedTargetFolder "In den Ordner\r%s\rkann nicht installiert werden: er gehört Windows oder allen Programmen.\rBitte wählen Sie einen eigenen Ordner für das Programm, z. B. einen Unterordner."
// clang-format on
