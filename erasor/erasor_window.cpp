#include "erasor_window.h"

#include "application.h"
#include "command_line.h"
#include "file_handler.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "notice_box.h"
#include "registry_notation.h"
#include "resource.h"
#include "script_names.h"

namespace {

constexpr int kClientWidth = 388;
constexpr int kClientHeight = 228;

// Copy without comparing and without asking.
constexpr std::uint8_t kPlainCopy = 1;

TString TempFolder() {
    TCHAR buffer[255];
    const DWORD length = GetTempPath(255, buffer);
    // When the buffer is too small GetTempPath returns the size it needs, so a length of 255 or
    // more means that no path was written.
    return length > 0 && length < 255 ? TString(buffer, length) : TString();
}

// A fresh file of this instance in the temporary folder, made by the system so
// that no other instance (nor anything planted there) holds the same name.
TString NewTempScript() {
    const TString folder = TempFolder();
    TCHAR name[MAX_PATH];
    // With 0 as its number GetTempFileName creates the file, so from here on it exists and has to
    // be deleted even if the copy fails.
    if (folder.empty() || GetTempFileName(folder.c_str(), TEXT("$$$"), 0, name) == 0) return TString();
    return name;
}

bool IsTestModeSwitchSet() {
    TString value;
    try {
        value = ReadRegString(TEXT("R\\"), TString(), TString());
    } catch (const Exception&) {
        // A value of another type is no switch.
        return false;
    }
    // Makes the comparison ignore case, so "qz" switches test mode on as well.
    CharUpperBuff(value.data(), DWORD(value.size()));
    return value == TEXT("QZ");
}

}  // namespace

TForm1::TForm1() : TForm(IDD_TForm1, nullptr) {
    CancelControl = IDC_Button2;
    // The callbacks hold this, so they may be called only while the form exists. The label is
    // repainted at once because the run occupies this thread and paint messages wait until the
    // engine has messages processed.
    Engine.ShowPhase = [this](const TString& text) {
        SetItemText(IDC_Label2, text);
        RepaintItem(IDC_Label2);
    };
    Engine.ShowProgress = [this](const TString& text) {
        SetItemText(IDC_LabelProgress, text);
        RepaintItem(IDC_LabelProgress);
    };
    Engine.ProcessMessages = [] { Application.ProcessMessages(); };
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::PlaceWindow() {
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLong(Handle(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLong(Handle(), GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetBounds((GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height);
}

void TForm1::PlaceControls() {
    HFONT font = MakeFont(TEXT("MS Sans Serif"), 11);
    struct Place {
        int id, left, top, width, height;
    };
    const Place places[] = {
        {IDC_Label1, 24, 16, 300, 16},           {IDC_LabelProjName, 24, 40, 94, 21},   {IDC_Label2, 24, 80, 340, 16},
        {IDC_ButtonDeinstall, 24, 120, 121, 33}, {IDC_Button2, 160, 120, 121, 33},      {IDC_Button1, 160, 40, 121, 25},
        {IDC_SpeedButton1, 328, 120, 33, 33},    {IDC_LabelProgress, 32, 168, 340, 16},
    };
    for (const Place& place : places) {
        SetItemRect(place.id, Scale(place.left), Scale(place.top), Scale(place.width), Scale(place.height));
        SetItemFont(place.id, font);
    }
    SetItemFont(IDC_LabelProjName, MakeFont(TEXT("Times New Roman"), 19));
    // The designed 21 pixels are less than a line of that font.
    FitItemHeight(IDC_LabelProjName);
    FitItemWidth(IDC_LabelProjName, Scale(kClientWidth - 2 * 24));
}

void TForm1::FormCreate() {
    PlaceWindow();
    PlaceControls();
    SetItemHint(IDC_SpeedButton1, TEXT("Info"));
    About1.SetCaption(TEXT("Info"));
    About1.SetHead1(TEXT("Erasor"));
    About1.SetHead2(Application.LoadStr(IDS_AboutHead2));

    About1.SetHelpBtnText(Application.LoadStr(IDS_AboutHelp));

    Engine.TestMode = IsTestModeSwitchSet();

    const TString script = ParamStrOf(1);
    if (script.empty()) {
        ShowNotice(Application.LoadStr(IDS_NoParameters));
        PostClose();
        return;
    }
    TempScript = NewTempScript();
    TOutcome copied = TOutcome::NotDone;
    try {
        copied = SharedFileHandler().CopyOneFile(script, TempScript, kPlainCopy);
    } catch (const Exception&) {
    }
    if (copied != TOutcome::Done) {
        TString text = Application.LoadStr(IDS_CopyFailed);
        for (const TString& argument : {script, TempScript})
            if (const size_t at = text.find(TEXT("%s")); at != TString::npos) text.replace(at, 2, argument);
        DeleteFile(TempScript.c_str());
        ShowNotice(text);
        PostClose();
        return;
    }
    Engine.ScriptIni = std::make_unique<TUninstallScript>(TempScript);
    Engine.ProjectName = Engine.ScriptIni->ReadString(ScriptSection::Project, ScriptKey::Name);
    if (Engine.ProjectName.empty()) PostClose();
    SetItemText(IDC_LabelProjName, Engine.ProjectName);
    // The label grows with the name (Button1 beside it is never shown).
    FitItemWidth(IDC_LabelProjName, Scale(kClientWidth - 2 * 24));
    SetItemText(IDC_LabelProgress, TString());
}

void TForm1::FormDestroy() {
    // The script object goes before its file, so the copy is not deleted while the object still
    // exists.
    Engine.ScriptIni.reset();
    Engine.Registry.CloseKey();
    if (!TempScript.empty()) DeleteFile(TempScript.c_str());
}

bool TForm1::RunUninstall() {
    try {
        return Engine.RunUninstall();
    } catch (const EProgramEnd&) {
        // The script asked for something an uninstaller must never do: end at once.
        FormDestroy();
        // ExitProcess runs no destructors of objects on the stack, so ~TForm1 would not delete the
        // temporary copy; hence the explicit FormDestroy before it.
        ExitProcess(0);
    } catch (const Exception& error) {
        Engine.FlushProgress();
        ShowErrorBox(error.Text(), Handle());
    }
    // Reached after a reported error; false keeps the window open, as ButtonDeinstallClick closes
    // it only on true.
    return false;
}

void TForm1::ButtonClick(int id) {
    switch (id) {
    case IDC_ButtonDeinstall: ButtonDeinstallClick(); break;
    case IDC_Button2: Button2Click(); break;
    case IDC_Button1: Button1Click(); break;
    case IDC_SpeedButton1: SpeedButton1Click(); break;
    }
}

void TForm1::ButtonDeinstallClick() {
    bool done;
    {
        // The inner block ends work, which was given the form, before Close is called.
        TWork work(*this, L"Kestrel: Deinstallation läuft");
        done = RunUninstall();
    }
    if (done) Close();
}

void TForm1::Button2Click() {
    Engine.Stop.Request();
    Close();
}
