#pragma once
// TForm1: Unpack's window with the three steps of an installation, the
// Start flow (extract to the temporary folder, run the installer, wait,
// delete) and the unpack-only flow behind F3.
#include "about_box.h"
#include "archive.h"
#include "folder_chooser.h"
#include "forms.h"
#include "progress_throttle.h"
#include "stop_token.h"

class TStartLock;
class TInstallerCheck;
class THeldTree;

#include <functional>
#include <memory>
#include <string>

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    std::unique_ptr<TArchive> Archive;
    bool Busy = false;
    // Set by Cancel while busy; the progress display passes it on to the archive.
    TStopToken Stop;
    // Set by start-up when neither the program nor the first argument holds an
    // archive, or its directory cannot be read whole.
    bool ArchiveMissing = false;
    // Set by start-up when the integrity check finds the installer damaged or
    // cut short: nothing is extracted, nothing started.
    bool ArchiveDamaged = false;
    // The check of the program's own file, begun by the program start before
    // the window is made; start-up begins it when none was.
    std::unique_ptr<TInstallerCheck> OwnFileCheck;
    TDirDlg DirDlg1;
    TAbout About1;

    void FormKeyDown(WORD key) override;
    void BitBtnStartClick();
    void BitBtnUnpackClick();
    void BitBtnCancelClick();
    void SpeedButton1Click();
    // Selects the whole text of that line of Memo1 and repaints it at once.
    void MarkStep(int line);
    void ShowProgress(TArchive& archive, std::int64_t done, std::int64_t total);

protected:
    void FormCreate() override;
    void FormDpiChanged() override { PlaceControls(); }
    void ButtonClick(int id) override;

private:
    // Places and font of the controls, for the window's DPI.
    void PlaceControls();
    void OpenArchive();
    // The box for a damaged installer.
    void ShowDamaged();
    void RunStartFlow(const TStartLock& lock, const TArchiveProgress& progress);
    // Extracts everything into folder (with a trailing backslash), comparing
    // what is there, and writes "$MissingList.txt" there; false when an entry
    // could not be written or the extraction was cancelled.
    bool ExtractInto(const std::string& folder, const TArchiveProgress& progress);
    // The same into a held folder, replacing what is there, through its handles.
    bool ExtractInto(THeldTree& folder, const TArchiveProgress& progress);
    TArchiveProgress Progress();
    TProgressThrottle progressDisplay_;
    // Runs a flow; afterwards the window closes, or after an error it shows
    // the message, followed by afterError, and stays open.
    void RunFlow(const std::function<void()>& flow, const std::string& afterError = "");
};
