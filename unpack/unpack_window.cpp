#include "unpack_window.h"

#include "application.h"
#include "command_line.h"
#include "extraction_folder.h"
#include "file_stream.h"
#include "exception.h"
#include "file_utilities.h"
#include "installer_check.h"
#include "held_folder.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "program_paths.h"
#include "resource.h"
#include "start_line.h"
#include "start_lock.h"
#include "text_utilities.h"

#include <commctrl.h>
#include <shellapi.h>

#include <exception>

namespace af = archive_format;

namespace {

constexpr int kClientWidth = 454;
constexpr int kClientHeight = 160;
// The bar counts in these fixed steps, not in the archive's own units, because its range is 32-bit
// while done and total are 64-bit.
constexpr int kProgressMax = 2000;

const char kCaption[] = "Unpack and setup";
const char kAnotherStartFlow[] =
    "Another setup is running on this computer.\r"
    "Wait until it has finished, then press Retry.\r\r"
    "Cancel ends this setup; nothing is installed.";
const char kNotStarted[] = "The installation was not started.";
const char kFilesMissing[] = "Not every file of the package could be written (see the messages before).";
const char kMissingList[] = "$MissingList.txt";
// What Windows shows beside the program when it refuses to end the session.
const wchar_t kWorkReason[] = L"Kestrel: Entpacken läuft";

// A directory of that name counts as no file, so a folder passed as the argument is not opened as
// an archive.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ShowError(const std::exception& error) { ShowApplicationBox(error.what(), MB_OK | MB_ICONHAND); }

}  // namespace

TForm1::TForm1() : TForm(IDD_TForm1, nullptr), DirDlg1(this) {
    CancelControl = IDC_BitBtnCancel;
    // FormKeyDown relies on this: F3 has to reach the form whichever control has the focus.
    KeyPreview = true;
    About1.SetCaption("Unpack");
    About1.SetHead1(kCaption);
    // Unpack's footer names the file date without milliseconds.
    About1.VersionDate = FileDateText(ExePath(), "dd.mm.yy hh:nn:ss");
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectEx(&frame, GetWindowLong(Handle(), GWL_STYLE), FALSE, GetWindowLong(Handle(), GWL_EXSTYLE));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetBounds((GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height);
    PlaceControls();
    SetItemHint(IDC_SpeedButton1, "Info");

    SetCaption(kCaption);
    SetItemText(IDC_Memo1,
                "The steps of setup are:\r\n   Unpack files\r\n   Setup application\r\n   Delete temporary files");
    SetItemText(IDC_BitBtnUnpack, "Unpack");
    SetItemText(IDC_BitBtnCancel, "Cancel");
    Archive = std::make_unique<TArchive>();
    try {
        OpenArchive();
    } catch (const std::exception& error) {
        ShowError(error);
    }
    if (ArchiveDamaged) {
        SetItemVisible(IDC_BitBtnStart, false);
        ShowDamaged();
    }
}

void TForm1::ShowDamaged() {
    ShowApplicationBox(
        Application.LoadStr(IDS_InstallerDamaged) + "\r\r" + Application.LoadStr(IDS_InstallerDamagedGerman),
        MB_OK | MB_ICONHAND);
}

void TForm1::PlaceControls() {
    MinWidth = Scale(460);
    MinHeight = Scale(187);
    HFONT font = MakeFont("Arial", 13);
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessage(child, WM_SETFONT, WPARAM(font), TRUE);
    struct TPlace {
        int id, left, top, width, height;
    };
    for (const TPlace& place : {TPlace{IDC_Memo1, 0, 0, 452, 89}, TPlace{IDC_ProgressBar1, 1, 97, 444, 14},
                                TPlace{IDC_BitBtnUnpack, 8, 120, 137, 25}, TPlace{IDC_BitBtnCancel, 152, 120, 123, 25},
                                TPlace{IDC_BitBtnStart, 280, 120, 123, 25}, TPlace{IDC_SpeedButton1, 416, 120, 27, 25}})
        SetItemRect(place.id, Scale(place.left), Scale(place.top), Scale(place.width), Scale(place.height));
}

void TForm1::OpenArchive() {
    // The whole file is checked before anything offers to extract it: the
    // program and its archive, or the separate archive named by the argument.
    const std::string own = ParamStrOf(0);
    if (!OwnFileCheck) OwnFileCheck = std::make_unique<TInstallerCheck>(own, af::ArchiveForm::Appended);
    af::IntegrityReport report = OwnFileCheck->Result();
    const std::string argument = ParamStrOf(1);
    if (report.Outcome == af::IntegrityOutcome::NoArchive && !argument.empty() && FileExists(argument))
        report = TInstallerCheck(argument, af::ArchiveForm::Separate).Result();
    if (report.Outcome == af::IntegrityOutcome::Damaged) {
        ArchiveDamaged = true;
        return;
    }
    // An archive whose directory cannot be read whole offers nothing to
    // extract, and Start would run an installer that is not there.
    try {
        if (!Archive->OpenAppended(own)) {
            if (argument.empty() || !FileExists(argument)) {
                ArchiveMissing = true;
                return;
            }
            Archive->OpenFile(argument);
        }
    } catch (const std::exception&) {
        ArchiveMissing = true;
        return;
    }
    if (Archive->IndexOf("$UnPkTxt.txt") < 0) return;
    for (const std::string& line : Archive->ReadLines("$UnPkTxt.txt")) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || AnsiCompareText(line.substr(0, equals), "Caption") != 0) continue;
        const std::string caption = line.substr(equals + 1);
        if (!caption.empty()) SetCaption(caption);
        break;
    }
}

void TForm1::ButtonClick(int id) {
    switch (id) {
    case IDC_BitBtnStart: BitBtnStartClick(); break;
    case IDC_BitBtnUnpack: BitBtnUnpackClick(); break;
    case IDC_BitBtnCancel: BitBtnCancelClick(); break;
    case IDC_SpeedButton1: SpeedButton1Click(); break;
    default: break;
    }
}

void TForm1::FormKeyDown(WORD key) {
    if (key == VK_F3) SetItemVisible(IDC_BitBtnUnpack, true);
}

void TForm1::BitBtnCancelClick() {
    if (Busy)
        Stop.Request();
    else
        Close();
}

void TForm1::SpeedButton1Click() { About1.Execute(Handle()); }

void TForm1::MarkStep(int line) {
    HWND memo = Item(IDC_Memo1);
    const std::vector<std::string> lines = SplitLines(ItemText(IDC_Memo1));
    int start = 0;
    for (int i = 0; i < line && i < int(lines.size()); ++i) start += int(lines[size_t(i)].size()) + 2;
    const int length = line < int(lines.size()) ? int(lines[size_t(line)].size()) : 1;
    SendMessage(memo, EM_SETSEL, start, start + length);
    RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void TForm1::ShowProgress(TArchive& archive, std::int64_t done, std::int64_t total) {
    // The first and the last state are always shown.
    if (!progressDisplay_.Due(total == 0 || done == 0 || done == total)) return;
    HWND bar = Item(IDC_ProgressBar1);
    if (total == 0) {
        SetItemVisible(IDC_ProgressBar1, false);
    } else {
        SetItemVisible(IDC_ProgressBar1, true);
        SendMessage(bar, PBM_SETRANGE32, 0, kProgressMax);
        SendMessage(bar, PBM_SETPOS, WPARAM(done * kProgressMax / total), 0);
    }
    if (Stop.Poll()) archive.Stop.Request();
}

TArchiveProgress TForm1::Progress() {
    // The callback holds a plain pointer to the form, so it must not be kept longer than the form
    // lives.
    return [this](TArchive& archive, std::int64_t done, std::int64_t total) { ShowProgress(archive, done, total); };
}

bool TForm1::ExtractInto(const std::string& folder, const TArchiveProgress& progress) {
    Archive->MissingList.clear();
    const bool whole = Archive->ExtractAll(folder, progress, TExisting::Compare);
    progress(*Archive, 0, 0);
    TFStream list(4096);
    list.FileName = folder + kMissingList;
    list.OpenWrite();
    for (const std::string& name : Archive->MissingList) list.WriteLine(name);
    list.Close();
    return whole;
}

bool TForm1::ExtractInto(THeldTree& folder, const TArchiveProgress& progress) {
    Archive->MissingList.clear();
    const bool whole = Archive->ExtractAll(folder, progress);
    progress(*Archive, 0, 0);
    std::string lines;
    for (const std::string& name : Archive->MissingList) lines += name + "\r\n";
    TReplacementFile list(folder.Root(), kMissingList);
    DWORD written = 0;
    if (!list.Valid() ||
        (!lines.empty() && !WriteFile(list.Get(), lines.data(), DWORD(lines.size()), &written, nullptr)) ||
        written != lines.size() || !list.PutInPlace())
        throw Exception("\"" + folder.Path() + kMissingList + "\" kann nicht geschrieben werden");
    return whole;
}

void TForm1::RunStartFlow(const TStartLock& lock, const TArchiveProgress& progress) {
    MarkStep(1);
    const std::string extraction = ExtractionFolder(lock.Level());
    // Emptied and made anew by this run, with an access list no unelevated
    // program can write through, and held until it is deleted, so nobody can
    // put another folder or a link in its place meanwhile.
    THeldTree folder = FreshFolder(extraction);
    try {
        // An entry that could not be written was named to the user; the
        // installer would pass over its missing files silently, so it is not
        // started. Nor after a cancel (the session ends).
        if (ExtractInto(folder, progress)) {
            MarkStep(2);
            lock.PassOn();
            if (!RunStartLine(folder.Path(), *Archive, Handle()))
                StartAndWait(folder.Path() + "Setup.exe", "", Handle());
        } else if (!Archive->Stop.Requested()) {
            MsgInfo(std::string(kNotStarted) + "\r" + kFilesMissing, Handle());
        }
    } catch (...) {
        // Nothing of a failed extraction stays behind the error box.
        folder.Delete(false);
        throw;
    }
    MarkStep(3);
    Application.ProcessMessages();
    folder.Delete(false);
}

void TForm1::RunFlow(const std::function<void()>& flow, const std::string& afterError) {
    try {
        flow();
    } catch (const std::exception& error) {
        Busy = false;
        // The window stays open.
        ShowApplicationBox(error.what() + afterError, MB_OK | MB_ICONHAND);
        return;
    }
    Busy = false;
    PostClose();
}

void TForm1::BitBtnStartClick() {
    if (ArchiveDamaged) return;
    // Asked before anything is touched; held until this flow has deleted its folder.
    TStartLock lock;
    while (!lock.Acquire())
        if (ShowMessageBox(kAnotherStartFlow, Handle(), MB_RETRYCANCEL | MB_ICONINFORMATION) != IDRETRY) {
            Close();
            return;
        }
    Busy = true;
    SetItemVisible(IDC_BitBtnStart, false);
    SetItemVisible(IDC_BitBtnCancel, false);
    TWork work(*this, kWorkReason);
    RunFlow([&] { RunStartFlow(lock, Progress()); }, std::string("\r\r") + kNotStarted);
}

void TForm1::BitBtnUnpackClick() {
    if (ArchiveDamaged) {
        ShowDamaged();
        return;
    }
    Busy = true;
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    DirDlg1.Caption = "Target folder:";
    DirDlg1.Directory = std::string(temp) + "Kestrel_inst\\";
    // The computer itself is no folder to unpack into.
    if (!DirDlg1.Execute() || DirDlg1.Directory.empty()) {
        Busy = false;
        return;
    }
    TWork work(*this, kWorkReason);
    RunFlow([this] {
        const std::string folder = WithBackslash(DirDlg1.Directory);
        ExtractInto(folder, Progress());
        ShellExecuteA(Handle(), nullptr, folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
}
