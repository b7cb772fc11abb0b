#pragma once
// TForm1: Setup's main window. It is never shown; the first time the message
// loop is idle it opens the main project window modally and then closes,
// which ends the program.
#include "forms.h"

class TFormSubProj;

class TForm1 : public TForm {
public:
    TForm1();

    TFormSubProj* ProjectWindow = nullptr;
    bool FirstIdle = true;

    void ApplicationEvents1Idle(bool& done);
    void BitBtn1Click();

protected:
    void ButtonClick(int id) override;
};
