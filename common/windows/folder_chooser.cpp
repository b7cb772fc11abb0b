/*
 * Runs a modal folder picker over a tree view that is filled lazily. TDirDlg::Execute builds a
 * TFormDirSel, passes it the settings, shows it and copies the final bounds and the selected path
 * back. Tree items carry an index into nodes_, where the folder path is kept; FillChildren reads a
 * folder when it is first needed, and Refresh throws the items away and reads again. A new folder,
 * typed in the panel or made from the pop-up menu, goes through creation, Refresh and SelectPath
 * in that order. While text is being edited, SetDefaultKeys takes Enter and Esc away from OK and
 * Cancel.
 */
#include "folder_chooser.h"

#include "application.h"
#include "file_utilities.h"
#include "folder_chooser_ids.h"
#include "notice_box.h"
#include "scoped_resources.h"
#include "text_utilities.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The comparison has to come first: INVALID_FILE_ATTRIBUTES has every bit set, so a missing path
// would otherwise pass the directory test.
bool FolderExists(const TString& path) {
    const DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Pixel layout of the window: a top band with the path, the tree, a bottom
// band with the buttons.
constexpr int kTopBand = 33;
// Like the other layout numbers this is for 96 DPI and goes through Scale. With a client height of
// 300 the tree runs from 33 to 249.
constexpr int kBottomBand = 51;
constexpr int kButtonWidth = 125;
constexpr int kButtonHeight = 25;
constexpr int kSpeedButtonSize = 25;
// Esc does nothing while the new-folder field or a tree label is edited.
constexpr int kEscapeIgnored = -1;

struct TShellItem {
    TString Name;
    int Icon = 0;
};

// Asks the shell for the display name and the index in the system's small-icon list. On failure
// the name is empty and the icon 0, so callers that need a name must supply their own.
TShellItem ShellItemOf(LPCTSTR path, UINT extraFlags, DWORD attributes = 0) {
    SHFILEINFO info{};
    TShellItem item;
    if (SHGetFileInfo(path, attributes, &info, sizeof(info),
                      extraFlags | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
        item.Name = info.szDisplayName;
        item.Icon = info.iIcon;
    }
    return item;
}

}  // namespace

// The chooser's window. Every tree item carries the index of its node, which
// holds the folder path (empty for the computer).
class TFormDirSel : public TForm {
public:
    explicit TFormDirSel(TForm* owner) : TForm(IDD_TFormDirSel, owner) {}
    ~TFormDirSel() override {
        // The menu is attached to no window, so Windows does not free it with the form.
        if (popup_) DestroyMenu(popup_);
    }

    // Preset folder, selected (or its nearest existing parent) on first activation.
    TString Directory;

    void SetFontSize(int points);
    // The pop-up menu for new folders and renaming folders in the tree.
    void EnableFolderEditing();
    // Empty when nothing is selected as well as when the computer is.
    TString SelectedPath() const { return PathOf(TreeView_GetSelection(tree_)); }

protected:
    void FormCreate() override;
    void FormResize() override;
    void FormDpiChanged() override {
        FormCanResize();
        FormResize();
    }
    void ButtonClick(int id) override;
    bool FormMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    // Entries outlive their tree items: nodes_ is only appended to, so the indexes stored in the
    // remaining items stay right after others are deleted.
    struct TNode {
        TString Path;
        bool Filled = false;
    };

    void FormActivate();
    void FormCanResize();
    void ShellTreeView1Change();
    void SpeedButton1Click();
    void EditNewFolderKeyPress(TCHAR& key);
    void EditNewFolderExit();
    void NewFolderMenuClick();
    // Returns whether the notification was handled; result is the answer meant for the tree
    // control.
    bool TreeNotify(const NMHDR& header, INT_PTR& result);
    // OK answers Enter and Cancel answers Esc, or neither.
    void SetDefaultKeys(bool active);
    static LRESULT CALLBACK EditNewFolderProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR data);

    HTREEITEM AddNode(HTREEITEM parent, const TShellItem& shown, const TString& path, bool mayHaveChildren);
    TString PathOf(HTREEITEM item) const;
    TNode* NodeOf(HTREEITEM item);
    void FillChildren(HTREEITEM item);
    void Refresh(HTREEITEM item);
    HTREEITEM FindChild(HTREEITEM parent, const TString& path);
    void SelectPath(const TString& folder);
    void ShowNewFolderPanel(bool visible);

    HWND tree_ = nullptr;
    std::vector<TNode> nodes_;
    // Doubles as the permission to edit folders: while it is null, labels cannot be renamed and
    // the new-folder command does nothing.
    HMENU popup_ = nullptr;
    bool activated_ = false;
    // AddNode compares against this index to decide which items show an open folder while
    // selected.
    int folderIcon_ = 0;
    int openFolderIcon_ = 0;
};

void TFormDirSel::FormCreate() {
    tree_ = Item(IDC_DirSel_ShellTreeView1);
    SHFILEINFO info{};
    // With SHGFI_SYSICONINDEX the call returns the system image list itself. It belongs to the
    // system and must not be destroyed here.
    auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(TEXT("C:\\"), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images) TreeView_SetImageList(tree_, images, TVSIL_NORMAL);
    // The name is a placeholder that need not exist: SHGFI_USEFILEATTRIBUTES makes the shell go by
    // the directory attribute instead of the disk.
    folderIcon_ = ShellItemOf(TEXT("folder"), SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY).Icon;
    openFolderIcon_ =
        ShellItemOf(TEXT("folder"), SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON, FILE_ATTRIBUTE_DIRECTORY).Icon;

    TShellItem computer{TEXT("Computer"), 0};
    LPITEMIDLIST drives = nullptr;
    // The shell allocates the item list, so it is released with CoTaskMemFree. If this call fails
    // or gives no name, the fixed text above stays.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives))) {
        TShellItem shell = ShellItemOf(reinterpret_cast<LPCTSTR>(drives), SHGFI_PIDL);
        if (!shell.Name.empty()) computer = shell;
        CoTaskMemFree(drives);
    }
    // The root is the one node added with an empty path, which is how FillChildren knows to list
    // drives there.
    HTREEITEM root = AddNode(TVI_ROOT, computer, TString(), true);
    FillChildren(root);
    TreeView_Expand(tree_, root, TVE_EXPAND);

    SetItemHint(IDC_DirSel_SpeedButton1, Application.LoadStr(IDS_NewFolderHint));
    SetItemText(IDC_DirSel_EditNewFolder, Application.LoadStr(IDS_NewFolderField));
    // The form pointer travels as the subclass's reference data; EditNewFolderProc casts it back.
    SetWindowSubclass(Item(IDC_DirSel_EditNewFolder), EditNewFolderProc, 0, reinterpret_cast<DWORD_PTR>(this));
    CancelControl = IDC_DirSel_BitBtnCancel;
    // Resizing leads to FormResize, which gives the buttons their laid-out widths; FormCanResize
    // measures these afterwards.
    SetBounds(0, 0, Scale(471), Scale(281));
    FormCanResize();
}

void TFormDirSel::SetFontSize(int points) {
    // Converts points to pixels at 96 DPI, so 9 points give 12; MakeFont then scales to the form's
    // DPI and keeps ownership of the font.
    HFONT font = MakeFont(TEXT("MS Sans Serif"), MulDiv(points, 96, 72));
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessage(child, WM_SETFONT, WPARAM(font), TRUE);
}

// Needs tree_, so the window must already exist; Execute makes sure of that by calling Handle()
// first.
void TFormDirSel::EnableFolderEditing() {
    popup_ = CreatePopupMenu();
    AppendMenu(popup_, MF_STRING, IDM_NewFolderMenu, Application.LoadStr(IDS_NewFolderMenu).c_str());
    SetWindowLong(tree_, GWL_STYLE, GetWindowLong(tree_, GWL_STYLE) | TVS_EDITLABELS);
}

void TFormDirSel::FormCanResize() {
    const RECT cancel = ItemRect(IDC_DirSel_BitBtnCancel), speed = ItemRect(IDC_DirSel_SpeedButton1);
    // Room for two buttons of Cancel's width, the small button and gaps. At 96 DPI that is 2 * 125
    // + 25 + 40 = 315, so 471 wins unless the controls are much wider.
    MinWidth = std::max(Scale(471), 2 * int(cancel.right - cancel.left) + int(speed.right - speed.left) + Scale(40));
    MinHeight = Scale(std::max(280, 200));
}

void TFormDirSel::FormResize() {
    const int width = ClientWidth(), height = ClientHeight();
    const int top = Scale(kTopBand), bottom = height - Scale(kBottomBand);
    // Places in the bottom band, for 96 DPI.
    auto place = [&](int id, int left, int up, int w, int h) {
        // The offsets are scaled but bottom is already in window pixels. At 96 DPI and a client
        // height of 400, bottom is 349 and the OK button starts at 364.
        SetItemRect(id, Scale(left), bottom + Scale(up), Scale(w), Scale(h));
    };
    SetItemRect(IDC_DirSel_LabelDirectory, 0, Scale(8), width, top - Scale(12));
    // The limit keeps the tree's height from going negative when the window is lower than both
    // bands together.
    SetItemRect(IDC_DirSel_ShellTreeView1, 0, top, width, std::max(0, bottom - top));
    place(IDC_DirSel_SpeedButton1, 5, 15, kSpeedButtonSize, kSpeedButtonSize);
    place(IDC_DirSel_BitBtnCancel, 160, 15, kButtonWidth, kButtonHeight);
    place(IDC_DirSel_BitBtnOK, 299, 15, kButtonWidth, kButtonHeight);
    // Lies over the place of OK and Cancel, which is why ShowNewFolderPanel has to raise it in the
    // stacking order.
    place(IDC_DirSel_PanelNewFolder, 35, 3, 426, 41);
    place(IDC_DirSel_LabelNewFolder, 43, 17, 80, 16);
    place(IDC_DirSel_EditNewFolder, 125, 13, 326, 21);
}

bool TFormDirSel::FormMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
    case WM_SHOWWINDOW:  // the first activation; Wine may show the window without activating it
        // WM_SHOWWINDOW also arrives on hiding, with wParam 0. The flag keeps a later showing from
        // resetting the user's selection to the preset folder.
        if (wParam && !activated_) {
            activated_ = true;
            FormActivate();
        }
        return false;
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom != tree_ || !TreeNotify(header, result)) return false;
        // A dialog procedure's return value only says that WM_NOTIFY was handled; the tree reads
        // its actual answer from DWLP_MSGRESULT.
        SetWindowLongPtr(Handle(), DWLP_MSGRESULT, result);
        result = TRUE;
        return true;
    }
    default: return false;
    }
}

bool TFormDirSel::TreeNotify(const NMHDR& header, INT_PTR& result) {
    result = 0;
    switch (header.code) {
    case TVN_ITEMEXPANDING: {
        const auto& view = reinterpret_cast<const NMTREEVIEW&>(header);
        // The children must exist before the control opens the item. The result stays 0, which
        // lets the expansion go on.
        if (view.action & TVE_EXPAND) FillChildren(view.itemNew.hItem);
        return true;
    }
    case TVN_SELCHANGED: ShellTreeView1Change(); return true;
    case NM_RCLICK: {
        TVHITTESTINFO hit{};
        GetCursorPos(&hit.pt);
        ScreenToClient(tree_, &hit.pt);
        // The menu command works on the selection, so the item under the mouse is selected before
        // the menu opens.
        if (HTREEITEM item = TreeView_HitTest(tree_, &hit)) TreeView_SelectItem(tree_, item);
        if (popup_) {
            POINT at;
            GetCursorPos(&at);
            // With TPM_RETURNCMD the chosen command comes back as the return value and no
            // WM_COMMAND is sent; dismissing the menu gives 0.
            if (TrackPopupMenu(popup_, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr) ==
                IDM_NewFolderMenu)
                NewFolderMenuClick();
        }
        result = TRUE;
        return true;
    }
    case TVN_BEGINLABELEDIT: {  // TreeEditing: only folders, not drives or the computer
        const auto& info = reinterpret_cast<const NMTVDISPINFO&>(header);
        const TString path = PathOf(info.item.hItem);
        // A drive such as "C:\" has three characters and the computer none, while the shortest
        // folder, "C:\a", has four. TRUE cancels the edit.
        if (!popup_ || path.size() <= 3) {
            result = TRUE;
            return true;
        }
        SetDefaultKeys(false);
        return true;
    }
    case TVN_ENDLABELEDIT: {  // TreeEdited
        SetDefaultKeys(true);
        const auto& info = reinterpret_cast<const NMTVDISPINFO&>(header);
        TNode* node = NodeOf(info.item.hItem);
        // The text is null when the user cancelled the edit. Here and after a failed move the
        // result stays 0, so the tree keeps the old label.
        if (!info.item.pszText || !node) return true;
        // Only the last part changes: "C:\Work\Old" with the label "New" becomes "C:\Work\New".
        const TString renamed = ExtractFilePath(node->Path) + info.item.pszText;
        if (!MoveFile(node->Path.c_str(), renamed.c_str())) return true;
        node->Path = renamed;
        // Nodes below still hold paths under the old name, so they are dropped and read again.
        // This grows nodes_, so node must not be used from here on.
        Refresh(info.item.hItem);
        TreeView_Expand(tree_, info.item.hItem, TVE_COLLAPSE);
        // The selected item is still the same one, so no TVN_SELCHANGED would update the path
        // shown at the top.
        ShellTreeView1Change();
        result = TRUE;
        return true;
    }
    default: return false;
    }
}

void TFormDirSel::ButtonClick(int id) {
    switch (id) {
    // Setting ModalResult is enough: the loop in ShowModal notices it after the current message
    // and closes the window.
    case IDC_DirSel_BitBtnOK: ModalResult = mrOk; break;
    case IDC_DirSel_BitBtnCancel: ModalResult = mrCancel; break;
    case IDC_DirSel_SpeedButton1: SpeedButton1Click(); break;
    case IDM_NewFolderMenu:
        if (popup_) NewFolderMenuClick();
        break;
    default: break;
    }
}

void TFormDirSel::FormActivate() {
    if (Directory.empty()) return;
    TString folder = Directory;
    // Strips one part at a time until something exists: if only "C:\Work" is there,
    // "C:\Work\Gone\Deep" becomes "C:\Work\Gone" and then "C:\Work". Without a backslash left the
    // search gives up.
    while (!FolderExists(folder)) {
        const size_t last = folder.find_last_of(TEXT('\\'));
        if (last == TString::npos) break;
        folder.erase(last);
    }
    if (FolderExists(folder)) SelectPath(folder);
}

void TFormDirSel::ShellTreeView1Change() { SetItemText(IDC_DirSel_LabelDirectory, SelectedPath()); }

void TFormDirSel::SetDefaultKeys(bool active) {
    SendMessage(Handle(), DM_SETDEFID, active ? IDC_DirSel_BitBtnOK : 0, 0);
    SendMessage(Item(IDC_DirSel_BitBtnOK), BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    // The ignored value is nonzero, so the form's Esc handling goes to Press instead of Close; no
    // control has that number and ButtonClick does nothing with it.
    CancelControl = active ? IDC_DirSel_BitBtnCancel : kEscapeIgnored;
}

void TFormDirSel::ShowNewFolderPanel(bool visible) {
    // Each control is put on top in turn, so the order matters: the panel first, then the label
    // and the field above it.
    for (int id : {IDC_DirSel_PanelNewFolder, IDC_DirSel_LabelNewFolder, IDC_DirSel_EditNewFolder}) {
        if (visible) SetWindowPos(Item(id), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetItemVisible(id, visible);
    }
}

void TFormDirSel::SpeedButton1Click() {
    SetDefaultKeys(false);
    ShowNewFolderPanel(true);
    SetFocus(Item(IDC_DirSel_EditNewFolder));
}

// Sets key to 0 when it has used the character, which tells EditNewFolderProc not to pass it on to
// the edit control.
void TFormDirSel::EditNewFolderKeyPress(TCHAR& key) {
    if (key == VK_RETURN) {
        key = 0;
        HTREEITEM selected = TreeView_GetSelection(tree_);
        const TString parent = PathOf(selected);
        // Below the computer itself there is no folder to create one in.
        const TString folder = parent.empty() ? TString() : WithBackslash(parent) + ItemText(IDC_DirSel_EditNewFolder);
        // CreateDirectory also fails for a folder that already exists, so here, unlike in the menu
        // command, an existing name brings up the notice.
        if (folder.empty() || !CreateDirectory(folder.c_str(), nullptr)) {
            ShowNotice(Application.LoadStr(IDS_FolderNotCreated));
        } else {
            // The parent counts as filled, so without a refresh FindChild would not see the new
            // folder.
            Refresh(selected);
            SelectPath(folder);
            // Moving the focus makes the field lose it, which already runs EditNewFolderExit;
            // hiding the panel and restoring the keys again below changes nothing.
            SetFocus(tree_);
        }
        ShowNewFolderPanel(false);
        SetDefaultKeys(true);
    } else if (key == VK_ESCAPE) {
        key = 0;
        ShowNewFolderPanel(false);
        SetDefaultKeys(true);
    }
}

void TFormDirSel::EditNewFolderExit() {
    ShowNewFolderPanel(false);
    // Leaving the field by a click must not leave Enter and Esc without effect.
    SetDefaultKeys(true);
}

LRESULT CALLBACK TFormDirSel::EditNewFolderProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR data) {
    auto form = reinterpret_cast<TFormDirSel*>(data);
    switch (message) {
    // Without DLGC_WANTALLKEYS the dialog would take Enter and Esc for its buttons and they would
    // not arrive here as WM_CHAR.
    case WM_GETDLGCODE: return DefSubclassProc(edit, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_CHAR: {
        TCHAR key = TCHAR(wParam);
        form->EditNewFolderKeyPress(key);
        if (!key) return 0;
        break;
    }
    case WM_KILLFOCUS:
        // When the field is already hidden, the panel has been closed and there is nothing left to
        // undo.
        if (IsWindowVisible(edit)) form->EditNewFolderExit();
        break;
    // A subclass must be removed before its window is gone; the message still goes on to the
    // control below.
    case WM_NCDESTROY: RemoveWindowSubclass(edit, EditNewFolderProc, 0); break;
    default: break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

void TFormDirSel::NewFolderMenuClick() {
    HTREEITEM selected = TreeView_GetSelection(tree_);
    const TString parent = PathOf(selected);
    if (parent.empty()) return;
    const TString folder = WithBackslash(parent) + Application.LoadStr(IDS_NewFolderName);
    CreateDirectory(folder.c_str(), nullptr);  // an existing folder is simply selected
    Refresh(selected);
    SelectPath(folder);
}

HTREEITEM TFormDirSel::AddNode(HTREEITEM parent, const TShellItem& shown, const TString& path, bool mayHaveChildren) {
    // The node is added first because the item needs its index, the last one in the vector.
    nodes_.push_back({path, false});
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<TCHAR*>(shown.Name.c_str());
    insert.item.lParam = LPARAM(nodes_.size() - 1);
    // Shows the expand button without looking into the folder; FillChildren removes it later if
    // nothing is found.
    insert.item.cChildren = mayHaveChildren ? 1 : 0;
    insert.item.iImage = shown.Icon;
    insert.item.iSelectedImage = shown.Icon == folderIcon_ ? openFolderIcon_ : shown.Icon;
    return TreeView_InsertItem(tree_, &insert);
}

// The pointer is valid only until the next AddNode, which may reallocate nodes_. Null for no item
// or an index out of range.
TFormDirSel::TNode* TFormDirSel::NodeOf(HTREEITEM item) {
    if (!item) return nullptr;
    TVITEM data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (!TreeView_GetItem(tree_, &data) || data.lParam < 0 || size_t(data.lParam) >= nodes_.size()) return nullptr;
    return &nodes_[size_t(data.lParam)];
}

TString TFormDirSel::PathOf(HTREEITEM item) const {
    TNode* node = const_cast<TFormDirSel*>(this)->NodeOf(item);
    return node ? node->Path : TString();
}

void TFormDirSel::FillChildren(HTREEITEM item) {
    TNode* node = NodeOf(item);
    if (!node || node->Filled) return;
    // Set before reading, so a folder that cannot be read is not tried again until Refresh clears
    // the flag.
    node->Filled = true;
    const TString path = node->Path;  // nodes_ grows below
    bool any = false;
    if (path.empty()) {
        TCHAR drives[512] = {};
        // The result is a run of strings like "C:\", each ended by a zero, with an empty one at
        // the end. 26 drives need 26 * 4 + 1 = 105 characters. If the call fails the zeroed buffer
        // ends the loop at once.
        GetLogicalDriveStrings(DWORD(std::size(drives) - 1), drives);
        for (const TCHAR* drive = drives; *drive; drive += lstrlen(drive) + 1) {
            TShellItem shown = ShellItemOf(drive, 0);
            // A drive the shell has no name for is shown as its first two characters, for example
            // "C:".
            if (shown.Name.empty()) shown.Name = TString(drive, 2);
            AddNode(item, shown, drive, true);
            any = true;
        }
    } else {
        std::vector<TString> names;
        WIN32_FIND_DATA found;
        if (const TFindHandle search(FindFirstFile((WithBackslash(path) + TEXT("*.*")).c_str(), &found));
            search.Valid()) {
            // FindFirstFile has already delivered the first entry, so it is handled before asking
            // for the next.
            do {
                const TString name = found.cFileName;
                // The entries "." and ".." are directories too; listing them would nest a folder
                // inside itself without end.
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != TEXT(".") && name != TEXT(".."))
                    names.push_back(name);
            } while (FindNextFile(search.Get(), &found));
        }
        // The file system promises no particular order, so the names are collected and sorted
        // before they become items.
        std::sort(names.begin(), names.end(),
                  [](const TString& a, const TString& b) { return AnsiCompareText(a, b) < 0; });
        for (const TString& name : names) AddNode(item, {name, folderIcon_}, WithBackslash(path) + name, true);
        any = !names.empty();
    }
    // cChildren is 0 in the cleared structure, which takes the expand button away from an item
    // with nothing below it.
    if (!any) {
        TVITEM data{};
        data.mask = TVIF_CHILDREN;
        data.hItem = item;
        TreeView_SetItem(tree_, &data);
    }
}

void TFormDirSel::Refresh(HTREEITEM item) {
    TNode* node = NodeOf(item);
    if (!node) return;
    while (HTREEITEM child = TreeView_GetChild(tree_, item)) TreeView_DeleteItem(tree_, child);
    // FillChildren returns at once for a filled node, so the flag must be cleared. The button is
    // switched back on as well, because FillChildren can only take it away.
    node->Filled = false;
    TVITEM data{};
    data.mask = TVIF_CHILDREN;
    data.hItem = item;
    data.cChildren = 1;
    TreeView_SetItem(tree_, &data);
    FillChildren(item);
}

HTREEITEM TFormDirSel::FindChild(HTREEITEM parent, const TString& path) {
    // Filling first lets the search enter branches the user has never opened.
    FillChildren(parent);
    for (HTREEITEM child = TreeView_GetChild(tree_, parent); child; child = TreeView_GetNextSibling(tree_, child))
        if (AnsiCompareText(PathOf(child), path) == 0) return child;
    return nullptr;
}

// Walks down from the root one part at a time. For "C:\Work\New" it looks for "C:\", then
// "C:\Work" (characters 3 to 6), then "C:\Work\New" (8 to 10). Paths without a drive letter, such
// as network shares, are ignored.
void TFormDirSel::SelectPath(const TString& folder) {
    HTREEITEM item = TreeView_GetRoot(tree_);
    if (!item || folder.size() < 2 || folder[1] != TEXT(':')) return;
    TString path = folder.substr(0, 2) + TEXT("\\");
    size_t next = 3;
    for (;;) {
        HTREEITEM child = FindChild(item, path);
        // A missing part ends the walk, and the deepest folder found so far is selected.
        if (!child) break;
        // Opens the parent of the match, so the folder finally selected is not itself expanded.
        TreeView_Expand(tree_, item, TVE_EXPAND);
        item = child;
        while (next < folder.size() && folder[next] == TEXT('\\')) ++next;
        if (next >= folder.size()) break;
        // For the last part find returns npos, the largest value, and the minimum turns it into
        // the end of the string.
        const size_t end = std::min(folder.find(TEXT('\\'), next), folder.size());
        path = WithBackslash(path) + folder.substr(next, end - next);
        next = end;
    }
    TreeView_SelectItem(tree_, item);
    TreeView_EnsureVisible(tree_, item);
}

bool TDirDlg::Execute() {
    auto form = std::make_unique<TFormDirSel>(owner_);
    // Handle() creates the window and runs FormCreate. The calls below work on its controls, so
    // without a window the dialog counts as not confirmed.
    if (!form->Handle()) return false;
    if (FontSize) form->SetFontSize(FontSize);
    form->SetCaption(Caption);
    // The remembered size is kept for 96 DPI.
    const int dpi = form->Dpi();
    // A zero width or height keeps the designed one; when both are zero, Left and Top are not
    // applied either.
    if (Width || Height)
        form->SetBounds(Left, Top, Width ? ScaleToDpi(Width, dpi) : form->Width(),
                        Height ? ScaleToDpi(Height, dpi) : form->Height());
    // Must be set before ShowModal, because the preset is selected when the window is first shown.
    form->Directory = Directory;
    if (!Directory.empty() && FolderExists(Directory)) form->EnableFolderEditing();
    form->SetItemVisible(IDC_DirSel_SpeedButton1, NewFolderVisible);
    const bool chosen = form->ShowModal() == mrOk;
    const RECT bounds = form->BoundsRect();
    Left = bounds.left;
    Top = bounds.top;
    // Converted back to 96 DPI: 525 pixels at 144 DPI are stored as 350.
    Width = MulDiv(bounds.right - bounds.left, 96, dpi);
    Height = MulDiv(bounds.bottom - bounds.top, 96, dpi);
    Directory = WithBackslash(form->SelectedPath());
    return chosen;
}
