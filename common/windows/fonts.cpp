/*
 * Installs a TrueType font by copying it to the Windows font folder, loading it and recording it
 * for later sessions. The work is a chain of steps in one lambda, in which a failed step shows a
 * message and returns. Two flags outlive the chain: one becomes the result, the other decides
 * whether running programs are told of the change. The version code selects whether a .FOT file is
 * made and where the font is recorded.
 */
#include "fonts.h"

#include <atomic>
#include <exception>

#include "application.h"
#include "common_text_ids.h"
#include "exception.h"
#include "file_handler.h"
#include "file_utilities.h"
#include "message_boxes.h"
#include "program_paths.h"
#include "registry_notation.h"
#include "windows_version.h"

namespace {

std::atomic<int> broadcasts{0};

void BroadcastFontChange() {
    // Posting does not wait for the receivers, so a hanging program cannot hold up the
    // installation.
    PostMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    ++broadcasts;
}

TString FontsKey(const TCHAR* family) {
    return TString(TEXT("M\\SOFTWARE\\Microsoft\\")) + family + TEXT("\\CurrentVersion\\Fonts");
}

// Removing what earlier installations left may fail; nothing depends on it.
void RemoveOldResource(const TString& fot) {
    // Unloaded before deletion, since a font file in use cannot be deleted.
    RemoveFontResource(fot.c_str());
    DeleteFile(fot.c_str());
}

bool CreateFot(const TString& fot, const TString& fileName, const TString& folder) {
    return CreateScalableFontResource(0, fot.c_str(), fileName.c_str(), folder.c_str()) != FALSE;
}

}  // namespace

int FontChangeBroadcasts() { return broadcasts; }

bool InstallFont(const TString& fontFile, const TString& fontName, TFileHandler* handler) {
    return InstallFont(fontFile, fontName, handler, WindowsVersion());
}

bool InstallFont(const TString& fontFile, const TString& fontName, TFileHandler* handler, int versionCode) {
    bool installed = false;
    bool copied = false;
    // Steps that end early return from here; the broadcast below follows any real copy.
    const auto install = [&] {
        const int sourceTime = FileAgeOf(fontFile);
        // A missing source ends the installation without a message.
        if (sourceTime == -1) return;
        // "D:\Setup\Abc.ttf" gives "Abc.ttf".
        const TString fileName = fontFile.substr(ExtractFilePath(fontFile).size());
        const TString destDir = WinDir() + TEXT("Fonts\\");
        const TString dest = destDir + fileName;
        const TString fot = destDir + fontName + TEXT(".FOT");
        const TString oldFot = destDir + fontName + TEXT(" Standard.FOT");

        const int destTime = FileAgeOf(dest);
        // A copy of the same or a newer date counts as installed; it is neither loaded nor
        // recorded again.
        if (CompareFileDates(sourceTime, destTime) <= 0) {
            if (handler) handler->SkipFiles(fontFile);
            installed = true;
            return;
        }
        // A font in use cannot be deleted; it is moved aside instead.
        if (destTime != -1 && !DeleteFile(dest.c_str())) {
            const TString aside = UniqueFileName(dest);
            if (!MoveFile(dest.c_str(), aside.c_str()))
                MsgInfo(Application.LoadStr(IDS_FontNotRenamed, {dest, aside}));
        }
        const TOutcome copyResult = handler ? handler->CopyOneFile(fontFile, dest, kCopyAsk)
                                            : CopyOneFile(fontFile, dest, kCopyAsk, TFileEvent());
        if (copyResult != TOutcome::Done) {
            MsgInfo(TPlainText{Application.LoadStr(IDS_FontNotCopied, {dest})});
            return;
        }
        // Set before the steps that can still fail, so the broadcast follows the copy even if they
        // do.
        copied = true;

        RemoveOldResource(oldFot);
        // CreateScalableFontResource fails when its target exists, so the old .FOT has to go
        // first.
        RemoveOldResource(fot);
        TString resource = dest;
        // Below 8 the font is loaded through its .FOT, so failing to make one ends the
        // installation. From 8 to 10 the result is ignored, and above 10 none is made.
        if (versionCode < 8) {
            if (!CreateFot(fot, fileName, destDir)) {
                MsgInfo(TPlainText{Application.LoadStr(IDS_FontResourceNotMade, {fot})});
                return;
            }
            resource = fot;
        } else if (versionCode <= 10) {
            CreateFot(fot, fileName, destDir);  // only older programs read it
        }
        // The call returns the number of fonts added, so 0 means failure.
        if (AddFontResource(resource.c_str()) == 0) {
            MsgInfo(TPlainText{Application.LoadStr(IDS_FontNotAdded, {resource})});
            return;
        }

        // Set before recording, so an error there is reported but the result stays true.
        installed = true;
        const TString valueName = fontName + TEXT(" (TrueType)");
        // Codes 3 to 6 use the "Windows" key, 1 and 2 record nothing, and the rest use "Windows
        // NT"; 7 also gets a Win.Ini entry.
        if (versionCode >= 3 && versionCode <= 6) {
            WriteRegString(FontsKey(TEXT("Windows")), valueName, fileName);
        } else if (versionCode != 1 && versionCode != 2) {
            if (versionCode == 7) {
                WritePrivateProfileString(TEXT("Fonts"), valueName.c_str(), fot.c_str(),
                                          (WinDir() + TEXT("Win.Ini")).c_str());
                SetFileDate(fot, sourceTime);
            }
            WriteRegString(FontsKey(TEXT("Windows NT")), valueName, fileName);
        }
    };
    try {
        install();
    } catch (const Exception& error) {
        MsgInfo(TPlainText{error.Text()});
    } catch (const std::exception& error) {
        MsgInfo(TPlainText{Exception(std::string(error.what())).Text()});
    }
    if (copied) BroadcastFontChange();
    return installed;
}
