/*
 * Shows the window of one setup project and runs its installation from a button click.
 * CreateEngine joins a file handler and an install engine to the window, and LoadProject then
 * loads the script; both must come before the other methods that use the engine. The install click
 * asks listed programs to end, runs the engine while its events update the labels and the bar,
 * restarts the programs that had answered and closes or stays according to TalkMode. Cancel and
 * the engine share UserStop, through which a running installation is asked to end.
 */
#include "project_window.h"

#include "application.h"
#include "command_line.h"
#include "message_boxes.h"
#include "registry_placeholders.h"
#include "resource.h"
#include "restore_point.h"
#include "stop_token.h"
#include "sub_project_steps.h"
#include "target_folder_check.h"
#include "system_utilities.h"
#include "text_utilities.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>

namespace {

// Width and height before scaling; FormCreate passes both through Scale.
constexpr int kInitialWidth = 668;
constexpr int kInitialHeight = 380;
// Used for the memo's brush and for the background of its text, which must match or the lines
// would stand out as stripes.
constexpr COLORREF kCream = RGB(255, 251, 240);

// Vertical gradient in bands 3 pixels high; channels carry 7 fractional bits.
void PaintGradient(HDC dc, int width, int height, COLORREF top, COLORREF bottom) {
    const int steps = height / 3;
    // Less than 3 pixels of height paint nothing, which also keeps the division below from
    // dividing by zero.
    if (steps == 0) return;
    int value[3], step[3];
    for (int c = 0; c < 3; ++c) {
        // A COLORREF holds red in its lowest byte, so c runs through red, green and blue.
        const int from = (top >> (8 * c)) & 0xFF, to = (bottom >> (8 * c)) & 0xFF;
        value[c] = from * 128;
        // The fraction keeps rounding small: from 0 to 255 over 100 steps, 32640 / 100 gives 326,
        // and the last band reaches 32600 / 128 = 254. Whole numbers would step by 2 and end at
        // 200.
        step[c] = (to - from) * 128 / steps;
    }
    // One band more than steps covers the rest of the division: at height 301 band 100 fills the
    // rows from 300 on.
    for (int band = 0; band <= steps; ++band) {
        RECT rect{0, 3 * band, width, 3 * band + 3};
        HBRUSH brush = CreateSolidBrush(RGB(value[0] / 128, value[1] / 128, value[2] / 128));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        for (int c = 0; c < 3; ++c) value[c] += step[c];
    }
}

}  // namespace

TFormSubProj::TFormSubProj(TForm* owner) : TForm(IDD_TFormSubProj, owner) {
    CancelControl = IDC_BitBtnCancel;
    About1.SetHead1(TEXT("Setup"));
    About1.SetHead2(TEXT("Version "));
    About2.SetHead1(TEXT("Setup"));
    About2.SetHead2(TEXT("Version "));
    // Sub-project windows come and go inside the main window's lifetime, so
    // each one chains to the hook that was there before it.
    previousOnMessage_ = Application.OnMessage;
    // This window looks at a message first and passes it on unless it was handled. The lambda
    // holds this, so the hook must not outlive the window.
    Application.OnMessage = [this](MSG& msg, bool& handled) {
        ApplicationEvents1Message(msg, handled);
        if (!handled && previousOnMessage_) previousOnMessage_(msg, handled);
    };
}

TFormSubProj::~TFormSubProj() {
    // Puts back the hook found at construction, so windows have to be destroyed in the reverse
    // order of their creation.
    Application.OnMessage = previousOnMessage_;
    if (memoBrush_) DeleteObject(memoBrush_);
}

void TFormSubProj::FormCreate() {
    MinWidth = Scale(480);
    MinHeight = Scale(380);
    SetBounds(0, 0, Scale(kInitialWidth), Scale(kInitialHeight));
    // Before FormResize, because fitting the fonts can change the heights that the layout reads.
    SetFonts();
    memoBrush_ = CreateSolidBrush(kCream);

    SetItemHint(IDC_SpeedButtonAboutSetup, Application.LoadStr(IDS_HintAboutSetup));
    SetItemHint(IDC_SpeedButtonAboutProj, Application.LoadStr(IDS_HintAboutProj));
    FormResize();
}

void TFormSubProj::FormDpiChanged() {
    MinWidth = Scale(480);
    // Without the memo the window may be lower; SetMemo applies the same limit when it hides the
    // memo.
    MinHeight = Scale(ItemVisible(IDC_MemoHint) ? 380 : 300);
    SetFonts();
    FormResize();
}

void TFormSubProj::SetFonts() {
    HFONT normal = MakeFont(TEXT("Arial"), 19);
    HFONT small = MakeFont(TEXT("Arial"), 11);
    for (int id : {IDC_LabelProject, IDC_LabelPath, IDC_EditTargetFolder, IDC_BitBtnInstallNow, IDC_BitBtnCancel,
                   IDC_BitBtnOK, IDC_BitBtnTargetFolder})
        SetItemFont(id, normal);
    SetItemFont(IDC_LabelProgress, small);
    SetItemFont(IDC_LabelFileNames, small);
    SetItemFont(IDC_MemoHint, MakeFont(TEXT("Arial"), 16));
    // The layout's heights grow with the dialog font, the fonts with the DPI: a line must not be cut.
    for (int id : {IDC_LabelProject, IDC_LabelPath, IDC_EditTargetFolder, IDC_LabelProgress, IDC_LabelFileNames})
        FitItemHeight(id);
}

void TFormSubProj::CreateEngine() {
    // The engine keeps a plain pointer to this handler, so the handler has to live as long as the
    // engine uses it.
    Files = std::make_unique<TFileHandler>(this);
    // Each repaint of a name or the bar costs dozens of round trips to the window system.
    Files->Display.Interval = kProgressInterval;
    Files->OnProgress = [this](TFileHandler& sender) { ShowFileProgress(sender); };
    Files->OnFileStart = [this](TFileHandler& sender) { ShowFileName(sender); };
    // Install puts its own folder event in place of this one and restores it at the end. Outside
    // Install the engine has no open record and ignores the call.
    Files->OnFolderCreated = [this](TFileHandler& sender, const std::string& folder) { RecordFolder(sender, folder); };
    Engine = std::make_unique<TScriptInstall>(this, Files.get());
    // Replaces the default steps, which throw.
    Engine->Steps = std::make_unique<TSubProjectSteps>();
    Engine->OnProgress = [this](const std::string& text, const std::string& second) { ShowProgressText(text, second); };
}

void TFormSubProj::LoadProject(const std::string& scriptPath) {
    Handle();
    Engine->LoadScript(scriptPath);
    SetItemText(IDC_LabelProject, Engine->HeadLine());
    SetItemText(IDC_EditTargetFolder, Engine->TargetFolder);
    // FormPaint uses these as the top and bottom colours of the gradient.
    Color1 = Engine->Color1();
    Color2 = Engine->Color2();
}

// Reads the loaded script, so it belongs after LoadProject and before an installation has
// finished. A sub-project keeps the Instit text it already has.
void TFormSubProj::FillProjectTexts(bool subProject) {
    TScriptInstall& engine = *Engine;
    About2.SetHead1(engine.HeadLine());
    SetCaption(subProject ? About2.Head1() : engine.HeadLine());
    About2.SetHead2(engine.Version());
    About2.SetWWW(engine.ProjectString(ScriptKey::WWW));
    About2.SetCopyright(engine.ProjectString(ScriptKey::CR));
    About2.SetEMail(engine.ProjectString(ScriptKey::EMail));
    if (!subProject) About2.SetInstit(engine.Instit(About2.Instit()));
}

void TFormSubProj::SetMemo(const std::string& text) {
    Handle();
    SetItemText(IDC_MemoHint, text);
    const bool wasVisible = ItemVisible(IDC_MemoHint);
    if (!text.empty()) {
        SetItemVisible(IDC_MemoHint, true);
        if (!wasVisible) {
            // Uses the minimum set when the memo was hidden, plus the height the memo had then;
            // the minimum is raised only afterwards, or the window would come out too tall.
            SetHeight(MinHeight + SavedMemoHeight);
            MinHeight = Scale(388);
        }
    } else {
        SetItemVisible(IDC_MemoHint, false);
        if (wasVisible) {
            // Lowered first, so that the new height does not fall below the minimum.
            MinHeight = Scale(300);
            const RECT memo = ItemRect(IDC_MemoHint);
            // Taken before the window shrinks, because FormResize fits the memo to the client
            // height.
            SavedMemoHeight = memo.bottom - memo.top;
            SetHeight(Scale(300));
        }
    }
}

// An empty second text leaves the file name line alone; a single blank clears it. Both labels are
// repainted directly, since the installation runs within the click and keeps the window's thread
// busy.
void TFormSubProj::ShowProgressText(const std::string& text, const std::string& secondText) {
    SetItemText(IDC_LabelProgress, text);
    RepaintItem(IDC_LabelProgress);
    if (!secondText.empty()) {
        SetItemText(IDC_LabelFileNames, secondText);
        RepaintItem(IDC_LabelFileNames);
    }
}

void TFormSubProj::ShowFileName(TFileHandler& sender) {
    SetItemText(IDC_LabelFileNames, sender.DestName);
    RepaintItem(IDC_LabelFileNames);
}

void TFormSubProj::ShowFileProgress(TFileHandler& sender) {
    // The same unit of 256 bytes as the bar's range, so 1 GiB is position 4194304. The mask keeps
    // the value within a non-negative int.
    const int position = int((sender.TotalBytes() / 256) & INT_MAX);
    SendMessage(Item(IDC_ProgressBar1), PBM_SETPOS, WPARAM(position), 0);
}

void TFormSubProj::RecordFolder(TFileHandler&, const std::string& folder) {
    // The handler exists before the engine does, hence the test.
    if (Engine) Engine->RecordFolder(folder);
}

void TFormSubProj::ApplicationEvents1Message(MSG& msg, bool&) {
    // StopRun broadcasts with 9; an answer carries the same registered message with 8. Registered
    // messages lie above WM_USER, so lower ones are dismissed early.
    if (msg.message < WM_USER || msg.wParam != 8) return;
    for (TStopRunEntry& entry : StopRunList) {
        if (entry.Message != msg.message) continue;
        const std::string reply = ItemText(IDC_Edit1);
        // The answering program's restart command is taken from the edit field whose handle
        // StopRun sent. An empty field does not wipe a command already noted.
        if (!reply.empty()) entry.Text = reply;
    }
}

// After the summary only OK is left: closing the window in any way is OK.
bool TFormSubProj::FormCloseQuery() {
    if (ItemVisible(IDC_BitBtnOK)) ModalResult = mrOk;
    return true;
}

void TFormSubProj::FormClose(TCloseAction& action) { action = CloseAction; }

bool TFormSubProj::FormPaint(HDC dc) {
    PaintGradient(dc, ClientWidth(), ClientHeight(), Color1, Color2);
    return true;
}

// Sets the positions from the current rectangles, with the project label's left edge as the margin
// on both sides. The lower bounds keep widths from going negative and buttons from leaving the
// window on the left.
void TFormSubProj::FormResize() {
    const int width = ClientWidth();
    const RECT memo = ItemRect(IDC_MemoHint);
    SetItemRect(IDC_MemoHint, 0, memo.top, width, ClientHeight() - memo.top);

    // Controls that stretch with the width, and the folder button at the right edge.
    const RECT button = ItemRect(IDC_BitBtnTargetFolder);
    const int buttonWidth = button.right - button.left;
    const int margin = ItemRect(IDC_LabelProject).left;
    const int buttonLeft = std::max<int>(margin, width - margin - buttonWidth);
    SetItemRect(IDC_BitBtnTargetFolder, buttonLeft, button.top, buttonWidth, button.bottom - button.top);
    const RECT edit = ItemRect(IDC_EditTargetFolder);
    SetItemRect(IDC_EditTargetFolder, edit.left, edit.top, std::max<int>(0, buttonLeft - 4 - edit.left),
                edit.bottom - edit.top);
    // The two About buttons at the right edge, at the distance the layout gives them.
    const RECT proj = ItemRect(IDC_SpeedButtonAboutProj), setup = ItemRect(IDC_SpeedButtonAboutSetup);
    const int projLeft = std::max<int>(margin, width - margin - (proj.right - proj.left));
    SetItemRect(IDC_SpeedButtonAboutProj, projLeft, proj.top, proj.right - proj.left, proj.bottom - proj.top);
    // Both rectangles were read before either button moved, so their distance still holds: with
    // lefts of 560 and 600 and a new projLeft of 700, this button goes to 660.
    SetItemRect(IDC_SpeedButtonAboutSetup, std::max<int>(margin, projLeft - (proj.left - setup.left)), setup.top,
                setup.right - setup.left, setup.bottom - setup.top);
    for (int id : {IDC_ProgressBar1, IDC_LabelProject, IDC_LabelProgress, IDC_LabelFileNames}) {
        const RECT r = ItemRect(id);
        SetItemRect(id, r.left, r.top, std::max<int>(0, width - margin - r.left), r.bottom - r.top);
    }
    InvalidateRect(Handle(), nullptr, TRUE);
}

HBRUSH TFormSubProj::ControlColor(HDC dc, HWND control) {
    if (control == Item(IDC_MemoHint)) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, kCream);
        return memoBrush_;
    }
    if (control == Item(IDC_EditTargetFolder)) return nullptr;
    // Labels stand on the gradient.
    SetBkMode(dc, TRANSPARENT);
    // A stock brush that paints nothing, so the gradient stays visible behind the labels; stock
    // objects need no deletion.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void TFormSubProj::ButtonClick(int id) {
    switch (id) {
    case IDC_BitBtnInstallNow: BitBtnInstallNowClick(); break;
    case IDC_BitBtnCancel: BitBtnCancelClick(); break;
    case IDC_BitBtnOK: ModalResult = mrOk; break;
    case IDC_BitBtnTargetFolder: BitBtnTargetFolderClick(); break;
    case IDC_SpeedButtonAboutSetup: SpeedButtonAboutSetupClick(); break;
    case IDC_SpeedButtonAboutProj: SpeedButtonAboutProjClick(); break;
    default: break;
    }
}

void TFormSubProj::BitBtnTargetFolderClick() {
    DirDlg1.Caption = Application.LoadStr(IDS_SelectTargetFolder);
    const std::string folder = ItemText(IDC_EditTargetFolder);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    // The chooser starts in the entered folder only if that folder exists. Leaving the chooser
    // without a choice keeps the field unchanged.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) DirDlg1.Directory = folder;
    // A folder of Windows or of every program is refused, and the chooser opens again.
    while (DirDlg1.Execute()) {
        if (AcceptTargetFolder(DirDlg1.Directory, Application.LoadStr(IDS_ProtectedTargetFolder), Handle())) {
            SetItemText(IDC_EditTargetFolder, DirDlg1.Directory);
            return;
        }
    }
}

// Asks each listed program to end by broadcasting a message registered under the entry's name. The
// broadcast is posted and does not wait; CheckRun later allows time for the programs to close.
void TFormSubProj::StopRun() {
    for (int n = 1;; ++n) {
        const std::string name =
            Engine->Script->ReadString(ScriptSection::StopRun, TInstallScript::ListKey(ScriptKey::StopRunEntry, n));
        if (name.empty()) break;
        const UINT message = RegisterWindowMessageA(name.c_str());
        // Stored before posting, so that an answer finds its entry. The text stays empty until a
        // program answers.
        StopRunList.push_back({"", message});
        PostMessage(HWND_BROADCAST, message, 9, reinterpret_cast<LPARAM>(Item(IDC_Edit1)));
    }
}

void TFormSubProj::RestartStoppedPrograms() {
    for (const TStopRunEntry& entry : StopRunList) {
        std::string command = entry.Text;
        TrimBlanks(command);
        // No command came back, so there is nothing to restart.
        if (command.empty()) continue;
        const TCommandParts parts = SplitCommand(command);
        ShellOpen(nullptr, parts.Program, parts.Parameters, SW_SHOWNORMAL);
    }
}

// The steps before CheckRun can be repeated: if it refuses or a stop was requested, the click ends
// with the buttons still enabled for another try.
void TFormSubProj::BitBtnInstallNowClick() {
    // A typed or proposed folder is judged as a chosen one; the window stays for another choice.
    if (!AcceptTargetFolder(ItemText(IDC_EditTargetFolder), Application.LoadStr(IDS_ProtectedTargetFolder), Handle()))
        return;
    TWork work(*this, L"Kestrel: Installation läuft");
    // Cancel (or the end of the session) before the installation begins ends this attempt.
    UserStop.Reset();
    // Set before Install, because DoInstall reads it for the memo and EndByTalkMode for the
    // ending.
    Engine->TalkMode = Engine->Talk(DefaultTalkMode);
    Engine->SetTargetFolder(ItemText(IDC_EditTargetFolder));

    // Entries of an earlier attempt would otherwise be restarted again.
    StopRunList.clear();
    StopRun();
    SetItemText(IDC_LabelFileNames, "");
    SetItemText(IDC_LabelProgress, "");
    HWND bar = Item(IDC_ProgressBar1);
    SendMessage(bar, PBM_SETRANGE32, 0, LPARAM((Engine->Bytes() / 256) & INT_MAX));
    SendMessage(bar, PBM_SETPOS, 0, 0);
    for (int id : {IDC_ProgressBar1, IDC_LabelProgress, IDC_LabelFileNames}) SetItemVisible(id, true);

    if (!Engine->CheckRun() || UserStop.Requested()) return;

    // From here on Cancel requests a stop instead of closing the window.
    Installing = true;
    SetItemEnabled(IDC_BitBtnInstallNow, false);
    SetItemEnabled(IDC_BitBtnTargetFolder, false);

    // Read now, because a successful Install releases the script before afterInstall needs the
    // answer.
    const bool restorePoint = Engine->RestorePointWanted();
    std::int64_t sequence = 0;
    if (restorePoint) {
        ShowProgressText(Application.LoadStr(IDS_RestorePointBegin));
        // sequence receives the restore point's number, which EndRestorePoint needs to close the
        // same one.
        BeginRestorePoint(Engine->HeadLine(), sequence);
    }

    // Runs after the installation, also when it raised an error.
    auto afterInstall = [&] {
        Installing = false;
        SetItemVisible(IDC_BitBtnInstallNow, true);
        // Enabled before SetFocus, since a disabled control cannot take the focus.
        SetItemEnabled(IDC_BitBtnInstallNow, true);
        SetFocus(Item(IDC_BitBtnInstallNow));
        SetItemEnabled(IDC_BitBtnTargetFolder, true);
        RestartStoppedPrograms();
        if (restorePoint) {
            ShowProgressText(Application.LoadStr(IDS_RestorePointEnd));
            EndRestorePoint(sequence);
        }
    };

    std::string memo = ItemText(IDC_MemoHint);
    // Kept for comparison, so the memo is written back only when Install changed it.
    const std::string memoBefore = memo;
    try {
        InstallOk = Engine->Install(memo);
    } catch (...) {
        // The window is made usable again and the programs restarted before the error travels on;
        // EndByTalkMode is then skipped.
        afterInstall();
        throw;
    }
    afterInstall();
    if (memo != memoBefore) SetItemText(IDC_MemoHint, memo);
    EndByTalkMode();
}

// Counts of zero get no line, and the singular word is used for exactly 1. Only numbers kept by
// the engine are read, so this works after the script has been released.
std::string TFormSubProj::Summary() const {
    auto word = [](int count) { return Application.LoadStr(count == 1 ? IDS_FileSingular : IDS_FilePlural); };
    std::string text = Application.LoadStr(IDS_FileCopying) + "\r\r";
    if (Engine->Unchanged > 0)
        text += IntToStr(Engine->Unchanged) + " " + word(Engine->Unchanged) + " " +
                Application.LoadStr(IDS_CheckedUnchanged) + "\r";
    if (Engine->Updated > 0)
        text += IntToStr(Engine->Updated) + " " + word(Engine->Updated) + " " + Application.LoadStr(IDS_Updated) + "\r";
    if (Engine->SetAside > 0) {
        std::string setAside = Application.LoadStr(IDS_SetAside);
        // The word for file or files goes to the first "%s" of the text; a text without one is
        // used as it is.
        const size_t at = setAside.find("%s");
        if (at != std::string::npos) setAside.replace(at, 2, word(Engine->SetAside));
        text += IntToStr(Engine->SetAside) + " " + setAside + "\r";
    }
    return text;
}

void TFormSubProj::CloseWithResult(bool ok) { ModalResult = ok ? mrOk : mrCancel; }

// Mode 0 or less closes silently, and mode 1 reports a success before closing. Higher modes show
// the summary even after a failure and leave OK as the only button; the window then stays open
// only if there is a memo to read.
void TFormSubProj::EndByTalkMode() {
    const int talk = Engine->TalkMode;
    if (talk <= 1) {
        if (talk == 1 && InstallOk) MsgInfo(Application.LoadStr(IDS_SetupCompleted), Handle());
        CloseWithResult(InstallOk);
        return;
    }
    MsgInfo(Summary(), Handle());
    SetItemVisible(IDC_BitBtnInstallNow, false);
    SetItemVisible(IDC_BitBtnCancel, false);
    SetItemVisible(IDC_BitBtnOK, true);
    // Makes Enter press OK, as the former buttons are hidden.
    SendMessage(Handle(), DM_SETDEFID, IDC_BitBtnOK, 0);
    SetFocus(Item(IDC_BitBtnOK));
    if (!ItemVisible(IDC_MemoHint)) CloseWithResult(InstallOk);
}

// During an installation this only leaves a request, which takes effect where the run next polls
// UserStop. Otherwise the window closes, after a question if AskOnCancel is set.
void TFormSubProj::BitBtnCancelClick() {
    if (Installing || Working()) {
        UserStop.Request();
        return;
    }
    if (!AskOnCancel) {
        Close();
        return;
    }
    if (MsgQuestionDefaultNo(Application.LoadStr(IDS_CancelQuestion), Handle()) == IDYES) Close();
}
