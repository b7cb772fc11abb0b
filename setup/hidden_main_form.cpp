/*
 * The first idle event and the button take the same path: open the project window if one is set,
 * then close.
 */
#include "hidden_main_form.h"

#include "project_window.h"
#include "resource.h"

TForm1::TForm1() : TForm(IDD_TForm1, nullptr) {}

void TForm1::ApplicationEvents1Idle(bool& done) {
    if (!FirstIdle) return;
    // Cleared before the modal call, so an idle event during it does not open the window again.
    FirstIdle = false;
    BitBtn1Click();
}

void TForm1::BitBtn1Click() {
    if (ProjectWindow) ProjectWindow->ShowModal();
    Close();
}

void TForm1::ButtonClick(int id) {
    if (id == IDC_BitBtn1) BitBtn1Click();
}
