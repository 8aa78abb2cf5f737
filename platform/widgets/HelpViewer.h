#pragma once

#include <QString>

class QTextBrowser;
class QWidget;

// The help window: shows an HTML help file, either from its top (contents)
// or at the section whose anchor is a help context number. One window for
// the whole program; it stays open beside the others until Quit().
namespace HelpViewer {

// False (and nothing shown) when the file does not exist.
bool ShowContents(const QString &fileName);
bool ShowContext(const QString &fileName, int context);
// Closes the help window.
void Quit();

// The help window and its browser while it exists, else nullptr. The
// browser's property "HelpAnchor" names the section shown last (empty for
// the contents).
QWidget *Window();
QTextBrowser *Browser();

} // namespace HelpViewer
