#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class IMainFormUtil;
class QDialog;
class QWidget;
class TChildFormAllg;
class TRptDocument;

// The main window opens windows of later libraries by class name: app/
// registers a factory for every work window and dialog that exists, and a
// menu item whose window has no factory stays disabled.

// Makes the work window (owner: the main window) and runs its
// initialize(); the window shows and registers itself.
using ChildFormFactory = std::function<TChildFormAllg *(QWidget *owner, IMainFormUtil *mainFormUtil)>;
// Makes a dialog in one of its modes (choose or delete, new or edit, back up
// or restore, the stage of the SportIdent settings, ...); 0 when it has one.
using DialogFactory = std::function<QDialog *(QWidget *owner, int mode)>;

void RegisterChildForm(const QString &className, ChildFormFactory factory);
bool IsChildFormRegistered(const QString &className);
// nullptr when no factory is registered for the class.
TChildFormAllg *CreateChildForm(const QString &className, QWidget *owner, IMainFormUtil *mainFormUtil);

void RegisterDialog(const QString &className, DialogFactory factory);
bool IsDialogRegistered(const QString &className);
// nullptr when no factory is registered for the class.
QDialog *CreateRegisteredDialog(const QString &className, QWidget *owner, int mode = 0);

// Dialogs of the report actions that later libraries bring, made for the
// report they act on: "TReportEditorForm", the layout editor (a work window
// of its own, shown modally inside the dialog the factory returns). Without
// it the layout action stays disabled.
using ReportDialogFactory = std::function<QDialog *(QWidget *owner, TRptDocument &grid, bool xmlAllowed)>;
void RegisterReportDialog(const QString &className, ReportDialogFactory factory);
bool IsReportDialogRegistered(const QString &className);
QDialog *CreateReportDialog(const QString &className, QWidget *owner, TRptDocument &grid, bool xmlAllowed = false);

QStringList RegisteredChildForms();
QStringList RegisteredDialogs();
// Every class name asked about (IsChildFormRegistered, IsDialogRegistered)
// since the last ForgetAskedFormClasses, in the order first asked: the
// windows the menus look for.
QStringList AskedFormClasses();
void ForgetAskedFormClasses();
// Forgets every factory (tests start from an empty registry).
void ClearFormRegistry();

// The common factory of a work window class: construct, then initialize().
template <class T>
void RegisterChildForm()
{
    RegisterChildForm(QString::fromLatin1(T::staticMetaObject.className()),
                      [](QWidget *owner, IMainFormUtil *util) -> TChildFormAllg * {
                          return T::template Create<T>(owner, util);
                      });
}
