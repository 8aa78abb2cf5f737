#include "finish/EditChecks.h"

#include "controls/DWEdit.h"

bool EditsAcceptOK(QWidget *ok, std::initializer_list<TDWEdit *> edits)
{
    TDWEdit *focused = nullptr;
    for (TDWEdit *edit : edits)
        if (edit->hasFocus())
            focused = edit;
    ok->setFocus();
    // Leaving the focused edit has checked it; a failed check kept the focus.
    if (focused && (focused->hasFocus() || !ok->hasFocus()))
        return false;
    for (TDWEdit *edit : edits)
        if (edit != focused && edit->isEnabled() && !edit->ExitCheck())
            return false;
    return true;
}
