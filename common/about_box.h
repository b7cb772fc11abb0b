#pragma once
// The About box: an information window built at run time with the program's
// icon, two head lines (the second with the program's file version), a logo,
// institution and rights lines, a web and an e-mail address, and a footer.
#include "tstring.h"

class TAbout {
public:
    TAbout();

    // Builds and shows the window modally; true when it was closed with OK.
    bool Execute(HWND owner = nullptr);

    int HelpContext = 1299;
    const TString& Caption() const { return caption_; }
    void SetCaption(const TString& text) { caption_ = Cut(text, 80); }
    const TString& Head1() const { return head1_; }
    void SetHead1(const TString& text) { head1_ = Cut(text, 80); }
    const TString& Head2() const { return head2_; }
    void SetHead2(const TString& text) { head2_ = Cut(text, 80); }
    const TString& Instit() const { return instit_; }
    void SetInstit(const TString& text) { instit_ = Cut(text, 80); }
    const TString& Copyright() const { return copyright_; }
    // Resolves "%yyyy%" with the year of the program file.
    void SetCopyright(const TString& text);
    const TString& WWW() const { return www_; }
    void SetWWW(const TString& text) { www_ = Cut(text, 80); }
    const TString& EMail() const { return eMail_; }
    void SetEMail(const TString& text) { eMail_ = Cut(text, 120); }

    // Year of the program file's last write, taken at construction.
    int BuildYear() const { return buildYear_; }

private:
    static TString Cut(const TString& text, size_t length) { return text.substr(0, length); }

    TString caption_;
    TString head1_, head2_, instit_, copyright_, www_, eMail_;
    int buildYear_ = 0;
};
