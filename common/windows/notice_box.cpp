#include "notice_box.h"

#include "application.h"
#include "message_dialog.h"

void ShowNotice(const TString& text) {
    TMessageRequest request;
    request.Kind = TMessageKind::Notice;
    request.Caption = ApplicationTitle();
    request.Text = text;
    request.Buttons = {IDOK};
    request.DefaultButton = IDOK;
    request.Owner = Application.Handle();
    Ask(request);
}
