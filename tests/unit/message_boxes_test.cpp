/*
 * Checks the message-box functions and the framework dialogs by the requests they make. In these
 * tests a RecordedBoxes object gives the scripted answer and collects the requests in asked, in
 * call order, so a test calls first and compares text, caption, style and buttons afterwards. A
 * TString text may lose a leading "$" tag and "!" on the way, while a TPlainText is shown as it
 * stands. The ownerless caption and Application.Title outlive a call, so the tests that change
 * them put them back.
 */
#include "message_boxes.h"
#include "message_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application.h"
#include "recorded_boxes.h"

namespace {

// The tag runs from a leading "$" to the first blank, and just that one blank goes with it, so
// "$Tag  zwei Blanks" keeps its second. Only then is a leading "!" looked for, which turns "$Tag
// !Fehler" into "Fehler" with the hand icon. No text after the tag means no box and result 0, but
// a lone "!" still shows an empty box.
TEST(MessageBoxesTest, TagAndStopMarkAreTakenOffTheText) {
    struct Case {
        const char* text;
        bool shown;
        std::string expected;
        // Rows without a box carry 0 here, which is not compared because the loop goes on to the
        // next case first.
        UINT icon;
    };
    const Case cases[] = {
        {"Hallo Welt", true, "Hallo Welt", MB_ICONEXCLAMATION},
        {"$Tag Hallo Welt", true, "Hallo Welt", MB_ICONEXCLAMATION},
        {"$Tag  zwei Blanks", true, " zwei Blanks", MB_ICONEXCLAMATION},
        {"$Tag", false, "", 0},
        {"$Tag ", false, "", 0},
        {"!Fehler", true, "Fehler", MB_ICONHAND},
        {"$Tag !Fehler", true, "Fehler", MB_ICONHAND},
        {"!", true, "", MB_ICONHAND},
        {"Text mit $Tag !mitten", true, "Text mit $Tag !mitten", MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps asked free of earlier requests. IDCANCEL differs from
        // 0, so the result tells an answered box from one that was not shown.
        RecordedBoxes recorder(RecordedBoxes::Always(IDCANCEL));
        const int result = MsgWarning(c.text, kNoOwner);
        EXPECT_EQ(result, c.shown ? IDCANCEL : 0) << c.text;
        // Has to be an ASSERT, since asked[0] below must not be read from an empty list.
        ASSERT_EQ(recorder.asked.size(), c.shown ? 1u : 0u) << c.text;
        if (!c.shown) continue;
        EXPECT_EQ(recorder.asked[0].Text, c.expected) << c.text;
        EXPECT_EQ(recorder.asked[0].Style, UINT(MB_OKCANCEL | c.icon)) << c.text;
        EXPECT_EQ(recorder.asked[0].Caption, "???") << c.text;
    }
}

TEST(MessageBoxesTest, EachFunctionOffersItsButtonsAndIcon) {
    struct Case {
        const char* name;
        // The parameter type picks the overload: the same names also exist for TPlainText, which
        // the test of plain texts selects in this way.
        int (*show)(const TString&, HWND);
        // Written as numbers to pin the exact bits: 0x31 is MB_OKCANCEL (1) with
        // MB_ICONEXCLAMATION (0x30), and 0x124 is MB_YESNO (4) with MB_ICONQUESTION (0x20) and
        // MB_DEFBUTTON2 (0x100).
        UINT style;
        std::vector<int> buttons;
        int defaultButton;
    };
    const Case cases[] = {
        {"MsgWarning", MsgWarning, 0x31, {IDOK, IDCANCEL}, IDOK},
        {"MsgInfo", MsgInfo, 0x40, {IDOK}, IDOK},
        {"MsgQuestion", MsgQuestion, 0x24, {IDYES, IDNO}, IDYES},
        {"MsgQuestionDefaultNo", MsgQuestionDefaultNo, 0x124, {IDYES, IDNO}, IDNO},
        {"MsgQuestionPlain", MsgQuestionPlain, 0x24, {IDYES, IDNO}, IDYES},
    };
    for (const Case& c : cases) {
        // IDNO comes back even from MsgInfo, which offers only OK: the functions hand on the
        // answer they get without checking it against their buttons.
        RecordedBoxes recorder(RecordedBoxes::Always(IDNO));
        EXPECT_EQ(c.show("Frage", nullptr), IDNO) << c.name;
        ASSERT_EQ(recorder.asked.size(), 1u) << c.name;
        const TMessageRequest& request = recorder.asked[0];
        EXPECT_EQ(request.Kind, TMessageKind::MessageBox) << c.name;
        EXPECT_EQ(request.Style, c.style) << c.name;
        EXPECT_EQ(request.Buttons, c.buttons) << c.name;
        EXPECT_EQ(request.DefaultButton, c.defaultButton) << c.name;
    }
}

// A text that carries a name from outside keeps its "$" and "!": the box
// shows it as it is, in the style of its function.
TEST(MessageBoxesTest, PlainTextsAreNeverReadAsTags) {
    const struct {
        const char* name;
        int (*show)(const TPlainText&, HWND);
        UINT style;
    } cases[] = {
        {"MsgWarning", MsgWarning, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {"MsgInfo", MsgInfo, MB_OK | MB_ICONINFORMATION},
        {"MsgQuestion", MsgQuestion, MB_YESNO | MB_ICONQUESTION},
        {"MsgQuestionDefaultNo", MsgQuestionDefaultNo, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2},
    };
    // As a TString, "$Tag" would give no box at all, so the single request expected below proves
    // that the plain overload skips the tag rule.
    for (const char* text : {"$UnPkTxt.txt\rnicht geschrieben", "$Tag", "!Wichtig.txt\rnicht geschrieben"})
        for (const auto& c : cases) {
            RecordedBoxes recorder(RecordedBoxes::Always(IDOK));
            EXPECT_EQ(c.show(TPlainText{text}, kNoOwner), IDOK) << c.name << " " << text;
            ASSERT_EQ(recorder.asked.size(), 1u) << c.name << " " << text;
            EXPECT_EQ(recorder.asked[0].Text, text) << c.name;
            EXPECT_EQ(recorder.asked[0].Style, c.style) << c.name << " " << text;
        }
    RecordedBoxes recorder(RecordedBoxes::Always(IDOK));
    ShowMessageBox(TPlainText{"$a b"}, kNoOwner, MB_OK);
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0].Text, "$a b");
}

// Setup names its project on the boxes that have no window, the plain question
// included, in place of "???" and the system's "Error"; an owner's title still wins.
TEST(MessageBoxesTest, OwnerlessCaptionReplacesTheQuestionMarksAndTheSystemCaption) {
    // Without WS_VISIBLE the window stays hidden; it is needed only for its title. STATIC is a
    // system class, so nothing has to be registered.
    HWND owner = CreateWindowA("STATIC", "Besitzer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    RecordedBoxes recorder(RecordedBoxes::Always(IDYES));
    MsgInfo("vorher", kNoOwner);
    SetOwnerlessCaption("Kestrel Notes");
    MsgInfo("ohne Fenster", kNoOwner);
    MsgQuestionPlain("schlicht", kNoOwner);
    MsgQuestion("mit Fenster", owner);
    // An empty caption switches the replacement off again. Without this call the project name
    // would stay set for later tests in the same process.
    SetOwnerlessCaption("");
    MsgQuestionPlain("danach", kNoOwner);
    DestroyWindow(owner);

    std::vector<std::string> captions;
    for (const TMessageRequest& request : recorder.asked) captions.push_back(request.Caption);
    // In call order: MsgInfo before the setting, MsgInfo and MsgQuestionPlain with it, MsgQuestion
    // with an owner, and MsgQuestionPlain after the reset, whose empty caption leaves the choice
    // to the system.
    EXPECT_EQ(captions, (std::vector<std::string>{"???", "Kestrel Notes", "Kestrel Notes", "Besitzer", ""}));
}

TEST(MessageBoxesTest, CaptionIsTheOwnersTitleAndPlainQuestionsKeepTheirText) {
    HWND owner =
        CreateWindowA("STATIC", "Fenster des Besitzers", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    RecordedBoxes recorder(RecordedBoxes::Always(IDYES));
    MsgQuestion("$T !Frage", owner);
    MsgQuestionPlain("$T !Frage", owner);
    MsgQuestionPlain("Frage", kNoOwner);
    DestroyWindow(owner);

    ASSERT_EQ(recorder.asked.size(), 3u);
    EXPECT_EQ(recorder.asked[0].Caption, "Fenster des Besitzers");
    EXPECT_EQ(recorder.asked[0].Owner, owner);
    EXPECT_EQ(recorder.asked[0].Text, "Frage");
    // The "!" replaces the question icon instead of adding to it: 0x04 with 0x10, not with 0x20.
    EXPECT_EQ(recorder.asked[0].Style, UINT(MB_YESNO | MB_ICONHAND));
    // No tag or "!" handling, and the system's default caption.
    EXPECT_EQ(recorder.asked[1].Text, "$T !Frage");
    EXPECT_EQ(recorder.asked[1].Caption, "");
    EXPECT_EQ(recorder.asked[1].Owner, owner);
    EXPECT_EQ(recorder.asked[2].Owner, nullptr);
}

TEST(MessageBoxesTest, FrameworkDialogsOfferTheirButtonsThroughTheSeam) {
    const TString savedTitle = Application.Title;
    Application.Title = "Testanwendung";
    RecordedBoxes recorder(RecordedBoxes::Always(IDCANCEL));
    AskCancelIgnore("Platzhalter");
    AskCopyConfirm("Überschreiben?", false);
    AskCopyConfirm("Überschreiben?", true);
    ReportNotCopied("C:\\a.txt");
    ConfirmDialog("Wirklich?", {IDYES, IDNO});
    // Put back before the first ASSERT, which could leave the test early and keep the changed
    // title.
    Application.Title = savedTitle;

    struct Expected {
        TMessageKind kind;
        std::string caption;
        std::string text;
        // Compared with the whole Style, so these dialogs put no button bits there; their buttons
        // are found only in Buttons.
        UINT icon;
        // The order counts, as vectors are compared element by element. AskCopyConfirm with true
        // inserts IDRETRY between IDCANCEL and 8.
        std::vector<int> buttons;
        int defaultButton;
    };
    const Expected expected[] = {
        {TMessageKind::CancelIgnore, "Testanwendung", "Platzhalter", 0, {IDCANCEL, IDIGNORE}, IDCANCEL},
        {TMessageKind::CopyConfirm,
         "Bestätigung",
         "Überschreiben?",
         MB_ICONQUESTION,
         {IDYES, IDNO, IDCANCEL, 8},
         IDYES},
        {TMessageKind::CopyConfirm,
         "Bestätigung",
         "Überschreiben?",
         MB_ICONQUESTION,
         {IDYES, IDNO, IDCANCEL, IDRETRY, 8},
         IDYES},
        {TMessageKind::NotCopied, "Testanwendung", "C:\\a.txt nicht kopiert!", 0, {IDOK}, IDOK},
        {TMessageKind::Confirmation, "Bestätigen", "Wirklich?", MB_ICONQUESTION, {IDYES, IDNO}, IDYES},
    };
    ASSERT_EQ(recorder.asked.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TMessageRequest& request = recorder.asked[i];
        EXPECT_EQ(request.Kind, expected[i].kind) << i;
        EXPECT_EQ(request.Caption, expected[i].caption) << i;
        EXPECT_EQ(request.Text, expected[i].text) << i;
        EXPECT_EQ(request.Style, expected[i].icon) << i;
        EXPECT_EQ(request.Buttons, expected[i].buttons) << i;
        EXPECT_EQ(request.DefaultButton, expected[i].defaultButton) << i;
    }
}

}  // namespace
