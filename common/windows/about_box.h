#pragma once
// The About box: an information window built at run time with the program's
// icon, two head lines (the second with the program's file version), a logo,
// institution and rights lines, a web and an e-mail address, OK and help
// buttons, and a footer with the Windows name and the program file's date.
#include "tstring.h"

enum class TAboutAlignment { Left, Right, Center };

class TAbout {
public:
    TAbout();

    // Builds and shows the window modally; true when it was closed with OK.
    bool Execute(HWND owner = nullptr);

    // Help topic; 0 hides the help button.
    int HelpContext = 1299;
    // A bitmap resource of the program, or a ".BMP" file in the program's folder.
    TString ImageName = TEXT("KST_LOGO");
    // Placement of the institution, rights, web and e-mail lines.
    TAboutAlignment Alignment = TAboutAlignment::Center;
    // Footer text at the right: the program file's date.
    TString VersionDate;
    // Hints of the e-mail and web lines; empty gives the standard hint.
    TString HintEmail;
    TString HintWWW;

    const TString& Caption() const { return caption_; }
    void SetCaption(const TString& text) { caption_ = Cut(text, 80); }
    const TString& Head1() const { return head1_; }
    void SetHead1(const TString& text) { head1_ = Cut(text, 80); }
    // A text ending in "°" is shown without it and without the file version.
    const TString& Head2() const { return head2_; }
    void SetHead2(const TString& text) { head2_ = Cut(text, 80); }
    const TString& Instit() const { return instit_; }
    void SetInstit(const TString& text) { instit_ = Cut(text, 80); }
    const TString& Copyright() const { return copyright_; }
    // Resolves "%yyyy%" with the year of the program file.
    void SetCopyright(const TString& text);
    const TString& WWW() const { return www_; }
    void SetWWW(const TString& text) { www_ = Cut(text, 80); }
    // The e-mail target; the window shows the part before "?".
    const TString& EMail() const { return eMail_; }
    void SetEMail(const TString& text) { eMail_ = Cut(text, 120); }
    const TString& HelpBtnText() const { return helpBtnText_; }
    void SetHelpBtnText(const TString& text) { helpBtnText_ = Cut(text, 8); }

    // Year of the program file's last write, taken at construction.
    int BuildYear() const { return buildYear_; }

private:
    // The wide build (the uninstaller's) keeps texts whole.
    static TString Cut(const TString& text, size_t length) {
#ifdef UNICODE
        (void)length;
        return text;
#else
        return text.substr(0, length);
#endif
    }

    TString caption_;
    TString head1_, head2_, instit_, copyright_, www_, eMail_, helpBtnText_;
    int buildYear_ = 0;
};
