// The base without the window layer: this program links only kestrel_base.
#include "message_boxes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_notation.h"

namespace {

// Cleared when a LentDisplay is made and not when it goes, so a test can check the requests after
// its block has ended.
std::vector<TMessageRequest> shown;
HWND mainWindow = nullptr;

// IDNO for every box, even an information box: a test can thus tell this answer from the
// responder's IDOK, and Yes/No questions are declined.
int RecordShown(const TMessageRequest& request) {
    shown.push_back(request);
    return IDNO;
}

HWND MainWindow() { return mainWindow; }

// Lends the funnel a display that records what it would show, as the window layer lends its real one.
class LentDisplay {
public:
    explicit LentDisplay(const TMessageDisplay& display) : previous_(SetMessageDisplay(display)) { shown.clear(); }
    ~LentDisplay() { SetMessageDisplay(previous_); }

private:
    TMessageDisplay previous_;
};

}  // namespace

// 0 is no button's number, so it cannot be mistaken for a real answer. The test needs to run with
// no display installed, which holds after the other tests because LentDisplay puts the previous
// one back.
TEST(MessageFunnelTest, WithoutWindowsNothingIsShownAndNoButtonIsPressed) {
    EXPECT_EQ(ApplicationWindow(), nullptr);
    TMessageRequest request = MessageBoxRequest("Titel", "Text", nullptr, MB_YESNO);
    EXPECT_EQ(Ask(request), 0);
    EXPECT_EQ(MsgQuestion("Wirklich?"), 0);
    EXPECT_EQ(MsgWarning(TPlainText{"!Achtung"}), 0);
    // A registry lookup that would ask gives up at once.
    const TString savedNode = RegistryNode();
    SetRegistryNode("KestrelTest");
    EXPECT_EQ(LookupNodeValue("Layers\\Missing", true), "");
    SetRegistryNode(savedNode);
}

TEST(MessageFunnelTest, TheResponderAnswersBeforeTheDisplay) {
    LentDisplay lent({RecordShown, nullptr, nullptr});
    EXPECT_EQ(MsgInfo("gezeigt", kNoOwner), IDNO);
    {
        // Answers in place of the display until the block ends, so of the three boxes only the
        // first and the third reach shown.
        TScopedMessageResponder responder([](const TMessageRequest&) { return IDOK; });
        EXPECT_EQ(MsgInfo("beantwortet", kNoOwner), IDOK);
    }
    EXPECT_EQ(MsgInfo("wieder gezeigt", kNoOwner), IDNO);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "gezeigt");
    EXPECT_EQ(shown[1].Text, "wieder gezeigt");
}

// The registry lookup's question is owned by the application's window and
// captioned with its title.
TEST(MessageFunnelTest, RegistryQuestionsBelongToTheApplicationsWindow) {
    mainWindow = CreateWindowA("STATIC", "Hauptfenster", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    // Kept for the owner check, which runs after mainWindow is null again.
    const HWND window = mainWindow;
    const TString savedNode = RegistryNode();
    SetRegistryNode("KestrelTest");
    {
        LentDisplay lent({RecordShown, nullptr, MainWindow});
        EXPECT_EQ(ApplicationWindow(), mainWindow);
        // One lookup asks twice: the No to the first question, about the entry below
        // Software\KestrelTest, leads to a second about Layers\Missing directly below
        // HKEY_CURRENT_USER. After the No to that one the result is empty.
        EXPECT_EQ(LookupNodeValue("Layers\\Missing", true), "");
    }
    SetRegistryNode(savedNode);
    DestroyWindow(mainWindow);
    mainWindow = nullptr;

    // ASSERT_EQ leaves the test on failure, so it waits until the node is restored and the window
    // destroyed; it also guards the indexing below.
    ASSERT_EQ(shown.size(), 2u);
    const std::string missing = "In der Registry ist kein Wert für\rHKEY_CURRENT_USER\\";
    EXPECT_EQ(shown[0].Text, missing + "Software\\KestrelTest\\Layers\\Missing enthalten.\rWollen Sie diesen jetzt "
                                       "eintragen?");
    EXPECT_EQ(shown[1].Text, missing + "Layers\\Missing enthalten.\rTragen Sie diesen mit RegEdit ein!");
    for (const TMessageRequest& request : shown) {
        EXPECT_EQ(request.Kind, TMessageKind::MessageBox);
        EXPECT_EQ(request.Caption, "Hauptfenster");
        EXPECT_EQ(request.Owner, window);
        EXPECT_EQ(request.Style, UINT(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(request.Buttons, (std::vector<int>{IDYES, IDNO}));
    }
}

// A box without an owner takes the active form's window when the window layer names one.
TEST(MessageFunnelTest, AnOwnerlessBoxTakesTheActiveFormFromTheDisplay) {
    mainWindow = CreateWindowA("STATIC", "Aktive Form", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    const HWND window = mainWindow;
    {
        LentDisplay lent({RecordShown, MainWindow, nullptr});
        MsgInfo("mit Form");
        // kNoOwner is not the same as leaving the owner out: the active form is not taken, the
        // owner stays null and the caption is the one for ownerless boxes, which WinMain replaces
        // through SetOwnerlessCaption.
        MsgInfo("ohne Besitzer", kNoOwner);
    }
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Caption, "Aktive Form");
    EXPECT_EQ(shown[0].Owner, window);
    EXPECT_EQ(shown[1].Caption, "???");
    EXPECT_EQ(shown[1].Owner, nullptr);
}
