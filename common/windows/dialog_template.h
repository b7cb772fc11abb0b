#pragma once
// A DLGTEMPLATE built in memory for windows laid out at run time. The
// controls carry no texts and no places; WM_INITDIALOG sets both, so that the
// 8-bit and the wide build share one template.
#include <windows.h>

#include <vector>

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

class TTemplate {
public:
    TTemplate(DWORD style, WORD count) {
        Dword(style);
        Dword(0);
        Word(count);
        for (int i = 0; i < 4; ++i) Word(0);  // x, y, cx, cy: set at WM_INITDIALOG
        Word(0);                              // no menu
        Word(0);                              // the dialog class
        Word(0);                              // empty title
        Word(8);                              // font size
        for (const wchar_t* face = L"MS Shell Dlg"; *face; ++face) Word(WORD(*face));
        Word(0);
    }

    void Item(DWORD style, WORD id, WORD atom) {
        if (words_.size() % 2) Word(0);  // items are DWORD-aligned
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (int i = 0; i < 4; ++i) Word(0);
        Word(id);
        Word(0xFFFF);
        Word(atom);
        Word(0);  // empty title
        Word(0);  // no creation data
    }

    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    std::vector<WORD> words_;
};
