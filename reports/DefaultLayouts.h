#pragma once

#include <QString>
#include <QStringList>

// The report layouts the program ships are compiled in (resource folder
// ":/reports/Default") and written into the standard layout folder
// (ReportDir + "/Default") when missing, so a fresh install finds them
// without a set-up step. A file already there is never touched: the user may
// have adapted it. Returns the names of the files written.
QStringList InstallDefaultLayouts(const QString &reportDir = QString());

// The label layouts the program ships (resource folder ":/reports/Label"),
// written into the label layout folder (LayoutDir) when missing, under the
// same rule.
QStringList InstallDefaultLabelLayouts(const QString &layoutDir = QString());
