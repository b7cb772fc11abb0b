// The framework dialogs and the message box shown for real: a second thread
// finds the window of this process, records what it shows and answers it.
#include "message_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "application.h"
#include "notice_box.h"
#include "robot.h"

namespace {

// Filled by the robot thread and read by the test only after ShowAndAnswer has joined that thread,
// so it needs no lock. When no dialog turns up, found stays false and the other fields keep their
// defaults.
struct Seen {
    bool found = false;
    std::string caption, text;
    std::vector<std::string> buttons;
    // Handle of the last static child that has an icon, null when none has one.
    HICON icon = nullptr;
};

// Press and PressId click a child button; Escape and CloseBox post a message to the dialog itself,
// so they need neither caption nor id.
enum class Action { Press, Escape, CloseBox, PressId };

struct Answer {
    Action action;
    const char* caption;  // Press: the button's caption
    int id = 0;           // PressId: the button's control id
};

// Runs show on this thread while a robot thread answers the dialog it opens.
int ShowAndAnswer(const std::function<int()>& show, const Answer& answer, Seen& seen) {
    // The robot has to run before show is called, because show returns only when its dialog is
    // closed. Capturing by reference is fine since the thread is joined before this function
    // returns.
    std::thread robotThread([&] {
        HWND dialog = robot::WaitForDialog(GetCurrentProcessId(), 10000);
        if (!dialog) return;
        seen.found = true;
        seen.caption = robot::Text(dialog);
        seen.text = robot::StaticText(dialog);
        for (HWND child : robot::Children(dialog)) {
            // The captions keep the order in which the children are listed, and the tests compare
            // the whole vector, so a changed button order fails too.
            if (robot::ClassName(child) == "Button") seen.buttons.push_back(robot::Text(child));
            // STM_GETICON is defined for static controls only; a non-zero reply from a child of
            // another class is no icon, hence the check of the class.
            if (HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
                icon && robot::ClassName(child) == "Static")
                seen.icon = icon;
        }
        // The answer comes after the recording, because the controls vanish with the dialog.
        switch (answer.action) {
        case Action::Press: robot::ClickButton(dialog, answer.caption); break;
        case Action::PressId: robot::Click(GetDlgItem(dialog, answer.id)); break;
        // Posted, not sent, so that the key passes through the dialog's message loop like a real
        // key press and the robot does not wait for its handling.
        case Action::Escape: PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0); break;
        case Action::CloseBox: PostMessageA(dialog, WM_CLOSE, 0, 0); break;
        }
        // A dialog that ignored the answer is closed so that the test ends (and fails).
        for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(50);
        // Reached after at most about 100 * 50 ms = 5 s; a dialog that was answered ends the loop
        // early, as IsWindow then gives false.
        if (IsWindow(dialog)) PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    const int result = show();
    // Only after the join is seen complete. If no dialog was found, this waits until the robot's
    // search has run out.
    robotThread.join();
    return result;
}

// Application.Title is global, so it is replaced for each test and put back afterwards.
class MessageDialogTest : public testing::Test {
protected:
    void SetUp() override {
        savedTitle_ = Application.Title;
        Application.Title = "Testanwendung";
    }
    void TearDown() override { Application.Title = savedTitle_; }

private:
    TString savedTitle_;
};

TEST_F(MessageDialogTest, FrameworkDialogsShowTheirCaptionsAndGiveThePressedButton) {
    const std::vector<std::string> copyButtons{"&Ja", "&Nein", "Abbrechen", "&Alle"};
    const std::vector<std::string> copyButtonsRetry{"&Ja", "&Nein", "Abbrechen", "&Wiederholen", "&Alle"};
    struct Case {
        const char* title;
        std::function<int()> show;
        Answer answer;
        int result;
        std::string caption, text;
        std::vector<std::string> buttons;
        // Name of a system icon, or null when the dialog must show none.
        LPCSTR icon;
    };
    const Case cases[] = {
        {"cancel/ignore",
         [] { return AskCancelIgnore("Ziel\rist Platzhalter"); },
         {Action::Press, "&Ignorieren"},
         IDIGNORE,
         "Testanwendung",
         "Ziel\rist Platzhalter",
         {"Abbrechen", "&Ignorieren"},
         nullptr},
        {"cancel/ignore by Esc",
         [] { return AskCancelIgnore("x"); },
         {Action::Escape, ""},
         IDCANCEL,
         "Testanwendung",
         "x",
         {"Abbrechen", "&Ignorieren"},
         nullptr},
        {"copy question",
         [] { return AskCopyConfirm("Überschreiben?", false); },
         {Action::Press, "&Alle"},
         8,
         "Bestätigung",
         "Überschreiben?",
         copyButtons,
         IDI_QUESTION},
        {"copy question with retry",
         [] { return AskCopyConfirm("Überschreiben?", true); },
         {Action::Press, "&Wiederholen"},
         IDRETRY,
         "Bestätigung",
         "Überschreiben?",
         copyButtonsRetry,
         IDI_QUESTION},
        {"copy question by Esc",
         [] { return AskCopyConfirm("x", true); },
         {Action::Escape, ""},
         IDCANCEL,
         "Bestätigung",
         "x",
         copyButtonsRetry,
         IDI_QUESTION},
        {"not copied",
         [] { return ReportNotCopied("C:\\a.txt"); },
         {Action::Press, "OK"},
         IDOK,
         "Testanwendung",
         "C:\\a.txt nicht kopiert!",
         {"OK"},
         nullptr},
        {"not copied, closed",
         [] { return ReportNotCopied("C:\\a.txt"); },
         {Action::CloseBox, ""},
         IDCANCEL,
         "Testanwendung",
         "C:\\a.txt nicht kopiert!",
         {"OK"},
         nullptr},
        {"confirmation",
         [] {
             // The button ids passed here decide which buttons appear: IDYES and IDNO must give
             // exactly "&Ja" and "&Nein".
             return ConfirmDialog("Wirklich entfernen?", {IDYES, IDNO});
         },
         {Action::Press, "&Nein"},
         IDNO,
         "Bestätigen",
         "Wirklich entfernen?",
         {"&Ja", "&Nein"},
         IDI_QUESTION},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, otherwise buttons would pile up from one dialog to the
        // next.
        Seen seen;
        EXPECT_EQ(ShowAndAnswer(c.show, c.answer, seen), c.result) << c.title;
        // Without a dialog the fields below hold only defaults, so the test stops here and the
        // remaining cases are not run.
        ASSERT_TRUE(seen.found) << c.title;
        EXPECT_EQ(seen.caption, c.caption) << c.title;
        EXPECT_EQ(seen.text, c.text) << c.title;
        EXPECT_EQ(seen.buttons, c.buttons) << c.title;
        // With a null instance LoadIconA gives the shared system icon, the same handle on every
        // call, so comparing handles is enough.
        EXPECT_EQ(seen.icon, c.icon ? LoadIconA(nullptr, c.icon) : nullptr) << c.title;
    }
}

TEST_F(MessageDialogTest, NoticeHasOneOkButtonAndTheApplicationTitle) {
    Seen seen;
    ShowAndAnswer(
        [] {
            // ShowNotice yields no button result; the 0 only satisfies the int signature of
            // ShowAndAnswer and is not checked.
            ShowNotice("Hinweis\rzweite Zeile");
            return 0;
        },
        {Action::Press, "OK"}, seen);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Testanwendung");
    EXPECT_EQ(seen.text, "Hinweis\rzweite Zeile");
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(seen.icon, nullptr);
}

TEST_F(MessageDialogTest, RealMessageBoxShowsTheStopIconForABang) {
    Seen seen;
    // The button is chosen by id because the captions of a Windows message box depend on the
    // system language.
    const int result = ShowAndAnswer([] { return MsgQuestionDefaultNo("$Tag !Achtung", kNoOwner); },
                                     {Action::PressId, "", IDNO}, seen);
    EXPECT_EQ(result, IDNO);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "???");
    EXPECT_NE(seen.text.find("Achtung"), std::string::npos);
    // The bang selects the stop icon and is taken out of the text, while the word behind it stays.
    EXPECT_EQ(seen.text.find('!'), std::string::npos);
    EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_HAND));
}

}  // namespace
