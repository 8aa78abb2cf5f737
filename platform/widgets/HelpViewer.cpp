#include "platform/widgets/HelpViewer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget> &window()
{
    static QPointer<QWidget> w;
    return w;
}

QTextBrowser *ensureWindow()
{
    if (!window()) {
        auto *w = new QWidget(nullptr, Qt::Window);
        w->setObjectName(QStringLiteral("HelpViewer"));
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("Hilfe"));
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *browser = new QTextBrowser(w);
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
        w->resize(640, 520);
        window() = w;
    }
    return window()->findChild<QTextBrowser *>(QStringLiteral("HelpBrowser"));
}

bool show(const QString &fileName, const QString &anchor)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    QTextBrowser *browser = ensureWindow();
    // A window of its own would be cut off from input by the modal dialog
    // that asks for help; as the dialog's own window it can be read beside it.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != window() && !modal->isAncestorOf(window()))
        window()->setParent(modal, Qt::Window);
    QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    // The file is HTML whatever its extension says.
    browser->clearHistory();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    browser->document()->setBaseUrl(url);
    browser->setHtml(QString::fromUtf8(file.readAll()));
    const QString title = browser->documentTitle();
    window()->setWindowTitle(title.isEmpty() ? QStringLiteral("Hilfe") : title);
    window()->show();
    window()->raise();
    window()->activateWindow();
    // Scrolling needs the laid-out document of the shown window.
    if (!anchor.isEmpty())
        browser->scrollToAnchor(anchor);
    browser->setProperty("HelpAnchor", anchor);
    return true;
}

} // namespace

namespace HelpViewer {

bool ShowContents(const QString &fileName) { return show(fileName, {}); }

bool ShowContext(const QString &fileName, int context)
{
    return show(fileName, context > 0 ? QString::number(context) : QString());
}

void Quit()
{
    if (window())
        delete window().data();
}

QWidget *Window() { return window(); }

QTextBrowser *Browser()
{
    return window() ? window()->findChild<QTextBrowser *>(QStringLiteral("HelpBrowser")) : nullptr;
}

} // namespace HelpViewer
