// The start of a program with windows: the common controls its layouts use.
// A unit of its own, so that only the programs that call it import the
// common-controls library; Runcheck and the packer show message boxes alone.
#include "application.h"

#include <commctrl.h>

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}
