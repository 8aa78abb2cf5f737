/*
 * Keeps three name-to-factory tables, for work windows, dialogs and report dialogs, in one
 * process-wide registry. app/ fills it through the Register functions, and the main window queries
 * it and builds windows through the Is and Create functions. The Is checks for work windows and
 * dialogs also record each name asked, so AskedFormClasses can list what the menus looked for.
 */
#include "shell/FormRegistry.h"

#include <QDialog>
#include <QHash>

namespace {

struct Registry
{
    QHash<QString, ChildFormFactory> childForms;
    QHash<QString, DialogFactory> dialogs;
    QHash<QString, ReportDialogFactory> reportDialogs;
    QStringList asked;
};


// A function-local static, built on first use, so registrations made while other static objects
// are being initialized find it ready.
Registry &registry()
{
    static Registry r;
    return r;
}

// Appends a name only the first time it is asked, so the list keeps first-ask order without
// duplicates.
void noteAsked(const QString &className)
{
    if (!registry().asked.contains(className))
        registry().asked.append(className);
}

} // namespace

void RegisterChildForm(const QString &className, ChildFormFactory factory)
{
    // Registering a name again replaces its earlier factory.
    registry().childForms.insert(className, std::move(factory));
}

bool IsChildFormRegistered(const QString &className)
{
    noteAsked(className);
    return registry().childForms.contains(className);
}

TChildFormAllg *CreateChildForm(const QString &className, QWidget *owner, IMainFormUtil *mainFormUtil)
{
    const auto it = registry().childForms.constFind(className);
    if (it == registry().childForms.constEnd())
        return nullptr;
    return (*it)(owner, mainFormUtil);
}

void RegisterDialog(const QString &className, DialogFactory factory)
{
    registry().dialogs.insert(className, std::move(factory));
}

bool IsDialogRegistered(const QString &className)
{
    noteAsked(className);
    return registry().dialogs.contains(className);
}

QDialog *CreateRegisteredDialog(const QString &className, QWidget *owner, int mode)
{
    const auto it = registry().dialogs.constFind(className);
    if (it == registry().dialogs.constEnd())
        return nullptr;
    return (*it)(owner, mode);
}

void RegisterReportDialog(const QString &className, ReportDialogFactory factory)
{
    registry().reportDialogs.insert(className, std::move(factory));
}

bool IsReportDialogRegistered(const QString &className)
{
    // Unlike the other two checks, this one does not record the name among the asked ones.
    return registry().reportDialogs.contains(className);
}

QDialog *CreateReportDialog(const QString &className, QWidget *owner, TRptDocument &grid, bool xmlAllowed)
{
    const auto it = registry().reportDialogs.constFind(className);
    if (it == registry().reportDialogs.constEnd())
        return nullptr;
    return (*it)(owner, grid, xmlAllowed);
}

QStringList RegisteredChildForms()
{
    // QHash keys come in no set order; sorting gives a stable list.
    QStringList names = registry().childForms.keys();
    names.sort();
    return names;
}

QStringList RegisteredDialogs()
{
    QStringList names = registry().dialogs.keys();
    names.sort();
    return names;
}

void ClearFormRegistry()
{
    // The list of asked names is kept; only ForgetAskedFormClasses clears it.
    registry().childForms.clear();
    registry().dialogs.clear();
    registry().reportDialogs.clear();
}

QStringList AskedFormClasses() { return registry().asked; }

void ForgetAskedFormClasses() { registry().asked.clear(); }
