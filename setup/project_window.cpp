#include "project_window.h"

#include "application.h"
#include "message_boxes.h"
#include "resource.h"
#include "setup_steps.h"

#include <algorithm>

namespace {

constexpr int kInitialWidth = 668;
constexpr int kInitialHeight = 380;
constexpr COLORREF kCream = RGB(255, 251, 240);

// Vertical gradient in bands 3 pixels high; channels carry 7 fractional bits.
void PaintGradient(HDC dc, int width, int height, COLORREF top, COLORREF bottom) {
    const int steps = height / 3;
    if (steps == 0) return;
    int value[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const int from = (top >> (8 * c)) & 0xFF, to = (bottom >> (8 * c)) & 0xFF;
        value[c] = from * 128;
        step[c] = (to - from) * 128 / steps;
    }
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
}

TFormSubProj::~TFormSubProj() {
    if (memoBrush_) DeleteObject(memoBrush_);
}

void TFormSubProj::FormCreate() {
    MinWidth = 480;
    MinHeight = 380;
    SetBounds(0, 0, kInitialWidth, kInitialHeight);

    HFONT normal = MakeFont(TEXT("Arial"), 19);
    HFONT small = MakeFont(TEXT("Arial"), 11);
    for (int id : {IDC_LabelProject, IDC_LabelPath, IDC_EditTargetFolder, IDC_BitBtnInstallNow, IDC_BitBtnCancel,
                   IDC_BitBtnOK, IDC_BitBtnTargetFolder})
        SetItemFont(id, normal);
    SetItemFont(IDC_LabelProgress, small);
    SetItemFont(IDC_LabelFileNames, small);
    SetItemFont(IDC_MemoHint, MakeFont(TEXT("Arial"), 16));
    memoBrush_ = CreateSolidBrush(kCream);

    SetItemHint(IDC_SpeedButtonAboutSetup, Application.LoadStr(IDS_HintAboutSetup));
    SetItemHint(IDC_SpeedButtonAboutProj, Application.LoadStr(IDS_HintAboutProj));
    FormResize();
}

void TFormSubProj::CreateEngine() {
    Engine = std::make_unique<TScriptInstall>(this);
    Engine->Steps = std::make_unique<TSetupSteps>();
}

void TFormSubProj::LoadProject(const std::string& scriptPath) {
    Handle();
    Engine->LoadScript(scriptPath);
    SetItemText(IDC_LabelProject, Engine->HeadLine());
    SetItemText(IDC_EditTargetFolder, Engine->TargetFolder);
    Color1 = Engine->ProjectInteger("Color1", 16052695);
    Color2 = Engine->ProjectInteger("Color2", 13286280);
}

void TFormSubProj::SetMemo(const std::string& text) {
    Handle();
    SetItemText(IDC_MemoHint, text);
    const bool wasVisible = ItemVisible(IDC_MemoHint);
    if (!text.empty()) {
        SetItemVisible(IDC_MemoHint, true);
        if (!wasVisible) {
            SetHeight(MinHeight + SavedMemoHeight);
            MinHeight = 388;
        }
    } else {
        SetItemVisible(IDC_MemoHint, false);
        if (wasVisible) {
            MinHeight = 300;
            const RECT memo = ItemRect(IDC_MemoHint);
            SavedMemoHeight = memo.bottom - memo.top;
            SetHeight(300);
        }
    }
}

void TFormSubProj::ShowProgressText(const std::string& text, const std::string& secondText) {
    SetItemText(IDC_LabelProgress, text);
    RepaintItem(IDC_LabelProgress);
    if (!secondText.empty()) {
        SetItemText(IDC_LabelFileNames, secondText);
        RepaintItem(IDC_LabelFileNames);
    }
}

void TFormSubProj::FormClose(TCloseAction& action) { action = CloseAction; }

bool TFormSubProj::FormPaint(HDC dc) {
    PaintGradient(dc, ClientWidth(), ClientHeight(), Color1, Color2);
    return true;
}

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
    SetItemRect(IDC_EditTargetFolder, edit.left, edit.top, std::max<int>(0, buttonLeft - 4 - edit.left), edit.bottom - edit.top);
    for (int id : {IDC_ProgressBar1, IDC_LabelProject}) {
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
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void TFormSubProj::ButtonClick(int id) {
    switch (id) {
    case IDC_BitBtnInstallNow: BitBtnInstallNowClick(); break;
    case IDC_BitBtnCancel: BitBtnCancelClick(); break;
    case IDC_BitBtnOK: ModalResult = mrOk; break;
    case IDC_SpeedButtonAboutSetup: SpeedButtonAboutSetupClick(); break;
    case IDC_SpeedButtonAboutProj: SpeedButtonAboutProjClick(); break;
    default: break;
    }
}

void TFormSubProj::BitBtnInstallNowClick() {
    // The installation itself is not part of this program yet: say so plainly.
    ShowMessageBox("!Die Installation ist in dieser Version noch nicht verfügbar.", Handle(), MB_OK);
}

void TFormSubProj::BitBtnCancelClick() {
    if (Installing) return;
    if (!AskOnCancel) {
        Close();
        return;
    }
    const char* question =
        "Wenn Sie die Installation abbrechen, bleibt eine \runbrauchbare Teilinstallation zurück. Falls Sie sich\r"
        "wirklich für den Abbruch entscheiden, sollten Sie diese\ranschließend deinstallieren.\r\r"
        "Installation wirklich abbrechen?";
    if (MsgQuestionDefaultNo(question, Handle()) == IDYES) Close();
}
