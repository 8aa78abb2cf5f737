#pragma once

// How a test answers a modal dialog: the way the user does, on the real
// dialog. The action is queued before the code that opens the dialog runs;
// once exec() has opened it, the action runs on it (it fills fields, clicks
// a button or accepts); a dialog still open afterwards is rejected. Another
// dialog in its place fails the test and is rejected, so nothing hangs.
// Windows have no seam of their own for this.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

template <class Dialog>
void WhenDialogOpens(std::function<void(Dialog &)> action)
{
    QTimer::singleShot(0, [action] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<Dialog *>(modal);
        if (!dialog) {
            ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " open";
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
            return;
        }
        action(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}
