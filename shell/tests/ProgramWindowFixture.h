// What the tests of the program's windows share: the program set up as at a
// start with one open competition, and what a person reads in a window and
// in its help section.
#pragma once

#include "controls/Accelerators.h"
#include "controls/HelpContext.h"
#include "controls/WindowFit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/widgets/HelpViewer.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/UrMainAllgForm.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QPointer>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The texts a person reads in the window: title, labels, buttons, group
// boxes, tabs, list entries, line edits, column headers, menus and tool tips;
// with shownOnly, only of the widgets and actions that are shown.
inline QStringList WindowTexts(QWidget *window, bool shownOnly)
{
    QStringList texts{window->windowTitle()};
    const auto add = [&texts](const QString &text) {
        if (!text.isEmpty())
            texts << text;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (shownOnly && !w->isVisibleTo(window))
            continue;
        add(w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            add(g->title());
        else if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                add(t->tabText(i));
        else if (auto *c = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c->itemText(i));
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            add(e->text() + ' ' + e->placeholderText());
        else if (auto *h = qobject_cast<QHeaderView *>(w); h && h->model())
            for (int i = 0; i < h->count(); ++i)
                add(h->model()->headerData(i, h->orientation()).toString());
    }
    for (QAction *a : window->findChildren<QAction *>()) {
        if (shownOnly && !a->isVisible())
            continue;
        add(a->text());
        add(a->toolTip());
    }
    for (QMenu *m : window->findChildren<QMenu *>())
        if (!shownOnly || m->menuAction()->isVisible())
            add(m->title());
    return texts;
}

// What is wrong with the Alt+letters of the window's shown buttons that carry
// a text: a button without one ("ohne: <text>") or with a letter an earlier
// button has ("doppelt: <text>"). skip leaves buttons out.
inline QStringList AcceleratorFaults(QWidget *window, const std::function<bool(const QAbstractButton *)> &skip = {})
{
    QStringList faults;
    QSet<QChar> letters;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->text().isEmpty() || !b->isVisibleTo(window) || (skip && skip(b)))
            continue;
        const qsizetype at = b->text().indexOf('&');
        if (at < 0 || at + 1 >= b->text().size()) {
            faults << QStringLiteral("ohne: ") + b->text();
            continue;
        }
        const QChar letter = b->text().at(at + 1).toLower();
        if (letters.contains(letter))
            faults << QStringLiteral("doppelt: ") + b->text();
        letters.insert(letter);
    }
    return faults;
}

// What a person cannot see whole in the window as it stands: a caption
// wider than the window's title bar ("Titel"), a shown control smaller than
// its contents need or reaching outside the part of the window that shows it
// ("zu klein", "abgeschnitten"), a menu bar or tool bar that hides items
// ("Leiste"), a column header or a short value (up to five characters, a
// code like "GER", a number like 11000) wider than its column ("Spalte"). Controls inside a
// scrolled area and cell editors are left out: they scroll.
inline QStringList CutParts(QWidget *window)
{
    QStringList cut;
    const auto name = [](const QWidget *w) {
        return QString::fromLatin1(w->metaObject()->className()) + ' '
               + (w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName());
    };
    // The title bar: the caption in bold beside the icon and three buttons.
    if (CaptionWidth(window) > window->width())
        cut << QStringLiteral("Titel: ") + window->windowTitle();
    const auto scrolled = [window](const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
                return true;
        return false;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Parts of a control (the edit inside a spin box, a grid's header)
        // are the control's business.
        const QWidget *parent = w->parentWidget();
        if (w->window() != window || !w->isVisibleTo(window) || scrolled(w) || qobject_cast<const QHeaderView *>(w)
            || qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QComboBox *>(parent))
            continue;
        QSize need;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && label->pixmap().isNull())
            need = label->sizeHint();
        else if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QToolButton *>(w))
            need = w->sizeHint();
        else if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable())
            need = QSize(combo->sizeHint().width(), combo->minimumSizeHint().height()); // its longest entry
        else if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !edit->text().isEmpty())
            need = QSize(edit->fontMetrics().horizontalAdvance(edit->text()) + 10, edit->minimumSizeHint().height());
        else if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w)
                 || qobject_cast<QGroupBox *>(w) || qobject_cast<QAbstractItemView *>(w))
            need = w->minimumSizeHint();
        if (need.isValid() && (w->width() + 1 < need.width() || w->height() + 1 < need.height()))
            cut << QStringLiteral("zu klein: %1 %2x%3 statt %4x%5")
                       .arg(name(w))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(need.width())
                       .arg(need.height());
        // Inside every widget that holds it, up to the window.
        QRect r(QPoint(0, 0), w->size());
        for (QWidget *p = w; p != window && p->parentWidget(); p = p->parentWidget()) {
            r.translate(p->pos());
            const QRect inside(QPoint(0, 0), p->parentWidget()->size());
            if (!inside.adjusted(-1, -1, 1, 1).contains(r)) {
                cut << QStringLiteral("abgeschnitten: ") + name(w);
                break;
            }
        }
        if (auto *bar = qobject_cast<QMenuBar *>(w); bar && bar->sizeHint().width() > bar->width() + 1)
            cut << QStringLiteral("Leiste: ") + name(w);
        if (auto *bar = qobject_cast<QToolBar *>(w); bar && bar->sizeHint().width() > bar->width() + 1)
            cut << QStringLiteral("Leiste: ") + name(w);
        if (auto *view = qobject_cast<QTableView *>(w); view && view->model() && view->horizontalHeader()->isVisible()) {
            QHeaderView *header = view->horizontalHeader();
            const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
            const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                if (view->isColumnHidden(c))
                    continue;
                const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
                if (header->fontMetrics().horizontalAdvance(title) + margin > header->sectionSize(c))
                    cut << QStringLiteral("Spalte: %1 \"%2\"").arg(name(view), title);
                for (int row = 0; row < qMin(view->model()->rowCount(), 30); ++row) {
                    const QString text = view->model()->index(row, c).data().toString();
                    if (!text.isEmpty() && text.size() <= 5
                        && view->fontMetrics().horizontalAdvance(text) + cellMargin > view->columnWidth(c)) {
                        cut << QStringLiteral("Spalte: %1 \"%2\" \"%3\"").arg(name(view), title, text);
                        break;
                    }
                }
            }
        }
    }
    cut.removeDuplicates();
    return cut;
}

// The window's shown "Hilfe" button; nullptr when it has none.
inline QAbstractButton *ShownHelpButton(QWidget *window)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(window) && RemoveAmpersands(b->text()) == QStringLiteral("Hilfe"))
            return b;
    return nullptr;
}

// The anchor of the help section on the screen; "<no help>" when none is.
inline QString ShownHelpAnchor()
{
    QTextBrowser *browser = HelpViewer::Browser();
    return browser && HelpViewer::Window()->isVisible() ? browser->property("HelpAnchor").toString()
                                                         : QStringLiteral("<no help>");
}

// The paragraphs of the help file's section for a context number; -1 when
// there is no help file.
inline int HelpSectionParagraphs(int context)
{
    QFile file(AppHelpName());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString html = QString::fromUtf8(file.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("name=\"%1\"").arg(context));
    if (start < 0)
        return 0;
    qsizetype end = html.indexOf(QStringLiteral("<h2"), start);
    if (end < 0)
        end = html.size();
    return int(html.mid(start, end - start).count(QStringLiteral("<p>")));
}

// Nothing left of an earlier test: no settings, no competition data object,
// no registered windows.
// The cells of a window's grids whose text is `text`, and those of them the
// grid cuts: the delegate's own width for the text is more than the column
// gives, so the view elides it.
struct GridCells
{
    int shown = 0;
    QStringList cut;   // grid object name : column caption
};
inline GridCells CellsShowing(QWidget *window, const QString &text)
{
    GridCells cells;
    for (QTableView *view : window->findChildren<QTableView *>()) {
        const QAbstractItemModel *model = view->model();
        if (!model)
            continue;
        for (int c = 0; c < model->columnCount(); ++c)
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, c);
                if (view->isColumnHidden(c) || model->data(index).toString() != text)
                    continue;
                ++cells.shown;
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.font = view->font();
                option.widget = view;
                const int room = view->columnWidth(c) - (view->showGrid() ? 1 : 0);
                if (view->itemDelegate()->sizeHint(option, index).width() > room)
                    cells.cut << view->objectName() + ':' + model->headerData(c, Qt::Horizontal).toString();
            }
    }
    return cells;
}

inline void ForgetProgramState()
{
    FreeWKDaten();
    FreeWKCfg();
    FreeAppCfg();
    ClearFormRegistry();
}

// The program at its start before anything is loaded: the earlier test
// forgotten, the competition folders named as start-up names them, and the
// German translation table in place (false when it cannot be written).
inline bool BeginProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pendrix"));
    ForgetProgramState();
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    return EnsureTranslationTable();
}

// How the program starts for a test: with the main window or (a test that
// opens its one window itself) without; the competition's zero time and chip
// system; competition changes the new competition's other settings.
struct ProgramStart
{
    bool mainWindow = true;
    TWKZeit zeroTime = WKZeitHour;
    int chipSystem = 1;
    std::function<void(TPXWKCfg &)> competition{};
};

// The program as at a start in a fresh home folder: new settings, the German
// translation table, the help file, the default report and label layouts,
// competition 1 "Stadtlauf" (SportIdent cards, zero time 01:00:00 on
// 15.09.2024, or as ProgramStart says) open, the windows registerWindows
// registers, Hilfe on F1, Alt+letters, and the main window.
class ProgramWindowFixture : public ::testing::Test
{
protected:
    void SetUpProgram(const std::function<void()> &registerWindows, const ProgramStart &start = {})
    {
        ASSERT_TRUE(BeginProgram());
        SetAppCfg(std::make_unique<TPXAppCfg>());
        SetWKCfg(std::make_unique<TPXWKCfg>());
        SetWKDaten(TPXWKDaten::Create(AppCfg(), WKCfg()));
        ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
        InstallDefaultLayouts();
        InstallDefaultLabelLayouts();
        TPXWKCfg cfg;
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf");
        cfg.ChipSystem = start.chipSystem;
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(QDate(2024, 9, 15));
        cfg.StZT[1] = cfg.ZT = start.zeroTime;
        if (start.competition)
            start.competition(cfg);
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 1;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
        AppCfg().SetLastWK(1);
        registerWindows();
        InstallHelpKey();
        InstallAccelerators();
        if (start.mainWindow)
            main = TPXMainForm::Create();
    }
    void TearDown() override
    {
        HelpViewer::Quit();
        delete main.data();
        ForgetProgramState();
    }
    // A row of the open competition.
    static void add(const QString &table, const std::map<QString, QVariant> &values)
    {
        AddRow(WKDaten().WKFolder, table, values);
    }
    // The finish's course: course 1 "Lang" with the controls 31 and 32 and
    // the finish 100 (named P31, P32, P100), category 1 "H" on it.
    static void addFinishCourse()
    {
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}, {"Bez", "Lauf"}});
        int p = 0;
        for (int code : {31, 32, 100})
            add("BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", ++p}, {"CodeNr", code}, {"Bez", QString("P%1").arg(code)}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    }

    TempHome home;
    ScriptedMessages messages;
    QPointer<TPXMainForm> main;
};
