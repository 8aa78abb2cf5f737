// Opens the program's windows offscreen on a demonstration competition and
// saves each as a PNG named after its window class, so a reviewer sees what
// a user would see without a desktop. Usage: window_snapshots [output folder]
//
// Every window that joins the program joins the list below.
#include "controls/Accelerators.h"
#include "controls/WindowFit.h"
#include "entries/ArchivDialogs.h"
#include "entries/ArchivRules.h"
#include "entries/BerTeilnForms.h"
#include "entries/EntriesWindows.h"
#include "entries/ClubDialogs.h"
#include "entries/KatDialogs.h"
#include "entries/PXSILostForm.h"
#include "entries/OLArchivSuchenForm.h"
#include "entries/SuchTeilnForm.h"
#include "finish/FinishWindows.h"
#include "finish/OLZielSIStationenAuslesen.h"
#include "tools/sisim/SIStationSimulator.h"
#include "finish/PXBerErg.h"
#include "finish/PXSelectAutoErg.h"
#include "finish/PXZielErg.h"
#include "finish/PXBerProt.h"
#include "finish/PXZielReports.h"
#include "finish/PXZielZeitenAuswerten.h"
#include "finish/PXZielEingabe.h"
#include "core/AppCfg.h"
#include "finish/FinishJournal.h"
#include "finish/PXBerZielFinish.h"
#include "finish/PXStempelDlg.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielFinishSI.h"
#include "finish/PXZielFinishTT.h"
#include "platform/SerialPort.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/MLFormTranslator.h"
#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenDB.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "controls/ControlsMessageService.h"
#include "platform/widgets/Application.h"
#include "devices/AlgeDriv.h"
#include "deviceviews/ComDrv32Cfg.h"
#include "deviceviews/TimeDrivView.h"
#include "platform/MessageService.h"
#include "platform/SystemFormats.h"
#include "core/TableHelpers.h"
#include "platform/Table.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/EMailForms.h"
#include "reports/WebUploadForms.h"
#include "reports/RptDocument.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/LayoutDefDlg.h"
#include "reports/DWGrid.h"
#include "reports/DWReportColSelectDlg.h"
#include "reports/InterfaceReport.h"
#include "reports/LayoutTextDlg.h"
#include "reports/Printers.h"
#include "reports/PublishReport.h"
#include "shell/reporteditor/DWReportEditor.h"
#include "reports/DWLayoutComp.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "shell/ChildForm.h"
#include "shell/ChildFormAllg.h"
#include "shell/FormRegistry.h"
#include "startlists/CourseDialogs.h"
#include "startlists/PXBahnBAhnen.h"
#include "finish/FinishWindows.h"
#include "finish/PXZielSIKartenLesen.h"
#include "finish/PXSelectControlDlg.h"
#include "finish/PXZielPrewarn.h"
#include "finish/PXZielSpeaker.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "devices/SIV3ReadDriv.h"
#include "startlists/StartlistsWindows.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "startlists/PXStlOrgKat.h"
#include "startlists/PXStlOrganisation.h"
#include "startlists/StartNumbers.h"
#include "startlists/StlDraw.h"
#include "controls/DWEdit.h"
#include "startlists/PXBerStl.h"
#include "startlists/PXStlListen.h"
#include "shell/HilfeInfoBox.h"
#include "shell/MLSelectForm.h"
#include "shell/NetzwerkFehlerForm.h"
#include "shell/PXMainForm.h"
#include "shell/ShellWindows.h"
#include "shell/TeilnImportForm.h"
#include "reports/TeilnExport.h"
#include "platform/Win1252.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QMap>
#include <QPointer>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPageSize>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// Builds a demonstration competition in a scratch home folder, then photographs the program's
// windows, dialogs, menus, reports and message boxes and writes each one as a PNG into outDir.
// main sets up the offscreen platform and the program's services and fills the competition tables
// through the addDemo helpers. It then opens windows one after another. Every picture goes through
// save, saveWithMenu or saveBoxOver into writePicture, which remembers each name in written and
// counts successes in saved. Modal dialogs are answered from inside their own event loops by
// answeringDialog's timer, and SilentMessages answers the program's message boxes. The sections
// run in a fixed order, because later ones read tables that earlier ones filled or changed.
QString outDir;
// Counts only pictures that were really written to disk; main returns 0 only when this is above
// zero.
int saved = 0;
// Every picture has a file of its own: a name written twice would hide the
// first picture behind the second.
QSet<QString> written;
// Each name offered a second time is collected here and that later picture is dropped; any entry
// makes main return 1.
QStringList twice;

// Drains pending events five times before a grab, so that events posted by handlers during one
// pass are handled in the next. Five is a fixed number of passes, not a wait until the application
// is idle.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A title bar in the manner of the desktop above the window's picture, so
// the caption can be checked too.
QPixmap framed(QWidget *w, const QPixmap &body)
{
    // The bar is 24 pixels high. The result is one pixel wider on each side than the body, plus
    // the bar and one pixel at the bottom: a 400×300 body gives a 402×325 picture.
    const int bar = 24;
    QPixmap out(body.width() + 2, body.height() + bar + 1);
    QPainter p(&out);
    // The grey fill stays visible only as the one-pixel border around the bar and the body.
    p.fillRect(out.rect(), QColor(90, 90, 90));
    QLinearGradient g(0, 0, out.width(), 0);
    g.setColorAt(0, QColor(10, 36, 106));
    g.setColorAt(1, QColor(110, 150, 210));
    // The gradient starts at (1,1) and is bar − 1 pixels tall, so the body drawn at y = bar sits
    // directly under it.
    p.fillRect(QRect(1, 1, out.width() - 2, bar - 1), g);
    // The caption uses the window's own font in bold, so its size follows the font the window was
    // given.
    QFont f = w->font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption is inset 8 pixels from both sides of the bar and centred vertically in it.
    p.drawText(QRect(8, 1, out.width() - 16, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    p.drawPixmap(1, bar, body);
    return out;
}

// Single sink for every picture: it builds outDir/name.png, refuses a name that is already used,
// and counts only saves that succeed. A failed save is reported on stderr but is neither counted
// nor remembered, so a later picture may still take that name.
void writePicture(const QPixmap &picture, const QString &name)
{
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    // The name is checked before saving, so the first picture under a name is kept and the later
    // one never reaches the disk.
    if (written.contains(name)) {
        twice << name;
        QTextStream(stderr) << "a second picture named " << name << Qt::endl;
        return;
    }
    if (picture.save(file)) {
        ++saved;
        written.insert(name);
        // Each written path goes to stdout on a line of its own, and each error goes to stderr, so
        // the two streams can be read apart.
        QTextStream(stdout) << file << Qt::endl;
    } else {
        QTextStream(stderr) << "could not write " << file << Qt::endl;
    }
}

// w is used without a null check for its font, title and grab, so callers must pass a live widget;
// it is settled first so that pending layout and paint events are done before the grab.
void save(QWidget *w, const QString &name)
{
    settle();
    writePicture(framed(w, w->grab()), name);
}

// Answers the dialog that `open` shows: `answer` runs 300 ms after it was
// asked for, inside the dialog's own loop. A call that shows no dialog
// leaves nothing behind that could answer another one later.
void answeringDialog(const std::function<void()> &answer, const std::function<void()> &open)
{
    // The timer lives on this stack frame and is destroyed when open() returns, so it can only
    // ever answer a dialog that open() itself shows.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, answer);
    // It is started before open() because open() usually blocks in the dialog's exec. The
    // single-shot timeout is then delivered by that nested loop, and answer looks the dialog up
    // through activeModalWidget.
    timer.start(300);
    open();
}

// The main window with one of its menus dropped down.
void saveWithMenu(QMainWindow *form, QMenu *menu, const QString &name)
{
    // The menu drops at the bottom-left corner of its menu-bar entry, mapped to global
    // coordinates, the place where a click would open it.
    const QRect item = form->menuBar()->actionGeometry(menu->menuAction());
    menu->popup(form->menuBar()->mapToGlobal(item.bottomLeft()));
    settle();
    // The popup is a top-level window of its own, so the form's grab leaves it out. Its own grab
    // is painted on top, at its global position mapped back into the form.
    QPixmap picture = form->grab();
    const QPoint at = form->mapFromGlobal(menu->pos());
    QPainter p(&picture);
    p.drawPixmap(at, menu->grab());
    p.end();
    // The menu is hidden before the next one opens, so it cannot stay over later pictures.
    menu->hide();
    writePicture(framed(form, picture), name);
}

// Nobody answers boxes in a snapshot run: each takes its focused button.
class SilentMessages : public ScriptedMessageService
{
};

// A message box as the program shows it, open over the window it came from:
// the window's picture with the box's (with its own title bar) where the
// box stands, centred over its window.
void saveBoxOver(QWidget *window, const MessageBoxRequest &request, const QString &name)
{
    // No picture without a window to stand over: the onShow callbacks in main pass a QPointer that
    // may already have gone null.
    if (!window)
        return;
    // The request's type picks the standard icon; any type other than error, warning or
    // confirmation gets the information icon.
    const QMessageBox::Icon icon = request.type == MsgDlgType::Error        ? QMessageBox::Critical
                                   : request.type == MsgDlgType::Warning      ? QMessageBox::Warning
                                   : request.type == MsgDlgType::Confirmation ? QMessageBox::Question
                                                                              : QMessageBox::Information;
    // The box is rebuilt from the request instead of being taken from the message service.
    // NoButton starts it empty, so only the request's own buttons appear.
    QMessageBox box(icon, request.caption, request.text, QMessageBox::NoButton, window);
    for (int i = 0; i < request.buttons.size(); ++i) {
        // Button texts are looked up by index, so a missing text gives an empty label through
        // value(); every button gets the same role.
        QPushButton *b = box.addButton(request.buttonTexts.value(i), QMessageBox::ActionRole);
        // The button whose id matches request.focused becomes the default button, so it is
        // highlighted as the focused answer.
        if (request.buttons.at(i) == request.focused)
            box.setDefaultButton(b);
    }
    box.show();
    settle();
    // The window is grabbed while the box stands open, so it is drawn as it looks under a modal
    // box. The box gets a title bar of its own before it is laid over the window.
    const QPixmap under = window->grab();
    const QPixmap over = framed(&box, box.grab());
    box.hide();
    QPixmap picture = framed(window, under);
    QPainter p(&picture);
    p.setPen(QColor(40, 40, 40));
    // The box is centred on the framed window but kept at least 30 pixels from the top, below the
    // window's title bar. A 402×200 picture with a 300×180 box puts it at x = 51, y = max(30, 10)
    // = 30.
    const QPoint at((picture.width() - over.width()) / 2, qMax(30, (picture.height() - over.height()) / 2));
    p.drawPixmap(at, over);
    // A dark one-pixel outline, shrunk by one pixel so it stays on the box's own pixels, sets the
    // box apart from the window behind it.
    p.drawRect(QRect(at, over.size()).adjusted(0, 0, -1, -1));
    p.end();
    writePicture(picture, name);
}

// Folder of competition 1, the one main creates; every demo helper reads and writes its tables
// there.
QString demoFolder() { return WKDaten().GetWKFolder(1); }

// Three courses of a regional event: a long, a middle and a short one, each
// with its controls before the finish.
void addDemoCourses(const QString &folder)
{
    // A course spans three tables: Bahnen has one row per course, BahnTeil one row per discipline
    // of a course (TbNr counts from 1), and BahnPosten one row per control of a discipline, finish
    // included.
    Table bahnen(folder, QStringLiteral("Bahnen")), teil(folder, QStringLiteral("BahnTeil")),
        posten(folder, QStringLiteral("BahnPosten"));
    for (Table *t : {&bahnen, &teil, &posten})
        t->open();
    // The long course is run in two disciplines (a prologue and the main
    // race), so the picture shows the disciplines in their colours.
    const struct
    {
        int nr;
        const char *name;
        QList<int> controls; // per discipline, before its finish
        double km;
        int hm;
    } courses[] = {{1, "Lang", {8, 18}, 9.8, 340}, {2, "Mittel", {19}, 6.4, 210}, {3, "Kurz", {15}, 3.9, 120}};
    for (const auto &c : courses) {
        bahnen.append();
        // Each record is first filled by the matching WKDaten Init method; only the key, the name
        // and the figures below are then set on top of it.
        WKDaten().InitBahnenRecord(bahnen);
        bahnen.setValue(QStringLiteral("BahnNr"), c.nr);
        bahnen.setValue(QStringLiteral("Bez"), QString::fromUtf8(c.name));
        bahnen.post();
        for (int tb = 1; tb <= c.controls.size(); ++tb) {
            // Number of controls in this discipline, not counting its finish.
            const int controls = c.controls[tb - 1];
            teil.append();
            WKDaten().InitBahnTeilRecord(teil);
            teil.setValue(QStringLiteral("BahnNr"), c.nr);
            teil.setValue(QStringLiteral("TbNr"), tb);
            teil.setValue(QStringLiteral("Bez"), QStringLiteral("Disziplin %1").arg(tb));
            // Lengths as entered: one decimal.
            teil.setValue(QStringLiteral("BahnKm"),
                          std::round((c.controls.size() > 1 ? (tb == 1 ? 2.6 : c.km - 2.6) : c.km) * 10) / 10);
            // With two disciplines, the first gets 2.6 km and 80 m of climb and the second gets
            // the rest. For course 1 that is 2.6 km/80 m, then 9.8 − 2.6 rounded to 7.2 km and 260
            // m; a single discipline takes the full figures. Rounding to tenths keeps
            // floating-point residue out of the stored length.
            teil.setValue(QStringLiteral("BahnHm"), c.controls.size() > 1 ? (tb == 1 ? 80 : c.hm - 80) : c.hm);
            teil.post();
            // The loop runs controls + 1 times. Positions 1..controls are controls; the last pass
            // is the finish, stored with position and code 99.
            for (int p = 1; p <= controls + 1; ++p) {
                const bool finish = p > controls;
                posten.append();
                WKDaten().InitBahnPostenRecord(posten);
                posten.setValue(QStringLiteral("BahnNr"), c.nr);
                posten.setValue(QStringLiteral("TbNr"), tb);
                posten.setValue(QStringLiteral("PNr"), finish ? 99 : p);
                // Codes are spread over 31..90 by formula, so every run builds the same courses.
                // Course 1, discipline 1 gives 31 + (7 + 3 + 11) % 60 = 52 at position 1 and 59 at
                // position 2, the codes the manual entry uses later.
                posten.setValue(QStringLiteral("CodeNr"), finish ? 99 : 31 + (p * 7 + c.nr * 3 + tb * 11) % 60);
                posten.setValue(QStringLiteral("Bez"),
                                finish ? QStringLiteral("Ziel") : QStringLiteral("Posten %1").arg(p));
                posten.post();
            }
        }
    }
    // Every category but the reserve runs one of them.
    Table kat(folder, QStringLiteral("Kat"));
    kat.open();
    // Categories 1–4 run course 1, 5–8 course 2, and every other category, the open class 13
    // included, runs course 3. Only 11000 is skipped and keeps no course.
    for (kat.first(); !kat.eof(); kat.next()) {
        const int nr = kat.fieldByName(QStringLiteral("KatNr")).asInteger();
        if (nr == 11000)
            continue;
        kat.edit();
        kat.setValue(QStringLiteral("BahnNr1"), nr <= 4 ? 1 : nr <= 8 ? 2 : 3);
        kat.post();
    }
}

// Start times for the start-list pictures: the categories on three start
// channels a minute apart, the open class as a mass start, two start places.
// The start numbers stay: the import window's picture updates number 101.
void addDemoStartTimes(const QString &folder)
{
    Table kat(folder, QStringLiteral("Kat")), teiln(folder, QStringLiteral("Teiln"));
    kat.open();
    teiln.open();
    // Next free start time for each channel, indexed 1..3 with index 0 unused; every channel
    // starts at zero.
    TWKZeit next[4] = {0, 0, 0, 0};
    for (kat.first(); !kat.eof(); kat.next()) {
        const int nr = kat.fieldByName(QStringLiteral("KatNr")).asInteger();
        if (nr == 11000)
            continue;
        // Channels cycle with the category number (1→1, 2→2, 3→3, 4→1), so neighbouring categories
        // start side by side instead of one after another.
        const int channel = (nr - 1) % 3 + 1;
        // Category 13 starts all at once at 90 minutes, with interval 0 and start type 0, and does
        // not move its channel's next time.
        const bool mass = nr == 13;
        const TWKZeit first = mass ? 90 * WKZeitMinute : next[channel];
        kat.edit();
        kat.setValue(QStringLiteral("Startbox1"), channel);
        kat.setValue(QStringLiteral("StartZ11"), first);
        kat.setValue(QStringLiteral("StartInt1"), mass ? 0 : WKZeitMinute);
        kat.setValue(QStringLiteral("StartTyp1"), mass ? 0 : 1);
        // Channel 3 uses start place 2; channels 1 and 2 use start place 1.
        kat.setValue(QStringLiteral("StartPlatz1"), channel == 3 ? 2 : 1);
        if (nr == 1)
            kat.setValue(QStringLiteral("KatTx"), QStringLiteral("Startkarte am Vorstart abgeben"));
        kat.post();
        // The filter picks the category's runners; with single starts each one takes the next
        // minute. A channel-1 category of three runners starting at 0 gets 0, 1 and 2 minutes, and
        // the next channel-1 category begins at 4 minutes, after one free minute.
        teiln.setFilter({FilterCondition{QStringLiteral("KatNr"), nr}});
        TWKZeit t = first;
        for (teiln.first(); !teiln.eof(); teiln.next()) {
            teiln.edit();
            teiln.setValue(QStringLiteral("Start1"), t);
            teiln.post();
            if (!mass)
                t += WKZeitMinute;
        }
        if (!mass)
            next[channel] = t + WKZeitMinute;
    }
}

// Results for the results window's pictures: in the categories of the long
// course, finishes after the start times, a tie, a missing punch, a runner
// who did not start, one out of competition and a disqualification; a
// vacant place and a card on a reserve place, both with times, that no list
// shows.
void addDemoResults(const QString &folder)
{
    Table teiln(folder, QStringLiteral("Teiln"));
    teiln.open();
    // The index name is cleared before the walk, so n below follows the order in which the table
    // yields records without a named index.
    teiln.setIndexName(QString());
    // Sec counts 10 time units and Min is one WKZeitMinute, so run times below are written in
    // minutes and seconds.
    constexpr TWKZeit Min = WKZeitMinute, Sec = 10;
    QMap<int, int> count; // runners so far per category
    struct Run
    {
        int id, kat;
        TWKZeit start, run;
        bool missed;
    };
    QList<Run> runs;
    for (teiln.first(); !teiln.eof(); teiln.next()) {
        const int kat = teiln.fieldByName(QStringLiteral("KatNr")).asInteger();
        if (kat < 1 || kat > 4)
            continue;
        // n is the runner's position within the category, counted from 0 in walk order.
        const int n = count[kat]++;
        const TWKZeit start = teiln.fieldByName(QStringLiteral("Start1")).asInteger();
        // The run time grows with category and position. In category 2, n = 0 runs 42 minutes and
        // n = 2 runs 42 minutes plus 2·97 = 194 seconds. n = 1 is forced to the bare 42 minutes,
        // so the first two tie.
        const TWKZeit run = (38 + 2 * kat) * Min + (n == 1 ? 0 : n * 97 * Sec);
        int status = 0;
        bool ak = false, finished = true;
        // The position within the category picks the status: the 4th runner gets status 3, the 6th
        // did not start and gets no finish, the 7th runs out of competition, and the 8th gets
        // status 4. A category with fewer runners shows fewer of these cases.
        switch (n) {
        case 3: status = 3; break;                    // missing punch
        case 5: status = 1; finished = false; break;  // did not start
        case 6: ak = true; break;                     // out of competition
        case 7: status = 4; break;                    // disqualified
        default: break;
        }
        // Only finishers go on to get split punches; missed marks the status-3 runner, whose third
        // control is left out below.
        if (finished)
            runs.append({teiln.fieldByName(QStringLiteral("IdNr")).asInteger(), kat, start, run, status == 3});
        teiln.edit();
        // A runner who did not start gets WKZeitNone for both finish and time, not zero.
        teiln.setValue(QStringLiteral("Ziel1"), finished ? start + run : WKZeitNone);
        teiln.setValue(QStringLiteral("Zeit1"), finished ? run : WKZeitNone);
        teiln.setValue(QStringLiteral("NCKen1"), status);
        teiln.setValue(QStringLiteral("AKKen1"), ak);
        teiln.setValue(QStringLiteral("MldKen1"), true);
        teiln.post();
    }
    // Appends a participant with start 0 and finish 30 minutes but no run time or status: 901 with
    // club 0 in category 1 (the vacant place) and 902 with club −1 on the reserve category.
    const auto add = [&teiln](int id, int kat, int club, const QString &name) {
        teiln.append();
        WKDaten().InitTeilnRecord(teiln);
        teiln.setValue(QStringLiteral("IdNr"), id);
        teiln.setValue(QStringLiteral("KatNr"), kat);
        teiln.setValue(QStringLiteral("ClubNr"), club);
        teiln.setValue(QStringLiteral("Name"), name);
        teiln.setValue(QStringLiteral("Start1"), 0);
        teiln.setValue(QStringLiteral("Ziel1"), 30 * Min);
        teiln.setValue(QStringLiteral("MldKen1"), true);
        teiln.post();
    };
    add(901, 1, 0, QStringLiteral("Vakant"));
    add(902, 11000, -1, QStringLiteral("Reserve"));

    // The punches of the finishers along their courses, for the split times:
    // each control at its share of the run, a little faster or slower per
    // runner; the missing punch misses the third control.
    Table kat(folder, QStringLiteral("Kat")), posten(folder, QStringLiteral("BahnPosten")),
        zeit(folder, QStringLiteral("TeilnZeit"));
    posten.setIndexName(QStringLiteral("PNr"));
    for (Table *t : {&kat, &posten, &zeit})
        t->open();
    // Codes of each course, in the order of the PNr index, over all disciplines of the course and
    // including finish code 99.
    QMap<int, QList<int>> codes; // per course
    for (posten.first(); !posten.eof(); posten.next())
        codes[posten.fieldByName(QStringLiteral("BahnNr")).asInteger()]
            << posten.fieldByName(QStringLiteral("CodeNr")).asInteger();
    for (const Run &r : runs) {
        // A runner whose category cannot be found, or whose course has no codes, gets no punch
        // record.
        if (!kat.locate(QStringLiteral("KatNr"), r.kat))
            continue;
        const QList<int> course = codes.value(kat.fieldByName(QStringLiteral("BahnNr1")).asInteger());
        if (course.isEmpty())
            continue;
        zeit.append();
        zeit.setValue(QStringLiteral("TeilnIdNr"), r.id);
        int pair = 0;
        for (int i = 0; i < course.size(); ++i) {
            // The skipped third code leaves no gap in the pairs, because the pair number comes
            // from its own counter and not from i.
            if (r.missed && i == 2)
                continue;
            // The last code, the finish, is stamped at the full run time; each earlier code at its
            // share of the run plus −5..+5 steps of ten seconds. For id 1, i = 0, ten codes and a
            // 40-minute run: 4 minutes + ((13 + 0) % 11 − 5) · 10 s = 4 minutes − 30 s.
            const TWKZeit at = i + 1 == course.size()
                                   ? r.run
                                   : r.run * (i + 1) / course.size() + ((r.id * 13 + i * 7) % 11 - 5) * 10 * Sec;
            ++pair;
            zeit.setValue(QStringLiteral("CodeNr%1").arg(pair), course[i]);
            zeit.setValue(QStringLiteral("Zeit%1").arg(pair), r.start + at);
        }
        zeit.post();
    }
}

// The further finish reports: the choice of participants, then the check for
// runners still out (one of them not chosen, so the summary counts more
// than the list shows).
void saveFinishReportPictures(QWidget *owner)
{
    // The QPointer turns null if the window is deleted while its dialogs run, which is why every
    // later use checks it first.
    QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXZielReportsForm"), owner, MainFormUtil());
    auto *reports = qobject_cast<TPXZielReportsForm *>(window.data());
    if (!reports)
        return;
    // Once the dialog is saved, row 1 of its list is unchosen before OK; when the list has a
    // single row, nothing is unchosen.
    answeringDialog([] {
        auto *d = qobject_cast<TBereichPXZielProtForm *>(QApplication::activeModalWidget());
        if (!d)
            return;
        save(d, QStringLiteral("TBereichPXZielProtForm"));
        if (d->List().Rows().size() > 1)
            d->List().Rows()[1].Selected = false;
        d->btn_OKClick();
    }, [&] { reports->miZielPruefenClick(); });
    // Nothing is saved unless the check has put the window into report mode.
    if (window && window->InReportMode())
        save(window, QStringLiteral("TPXZielReportsForm_Fehlende"));
    if (window)
        window->close();
    settle();
}

// The results window: its options, the selection dialog as the preliminary
// and the official result show it, the preliminary result with ties, the
// empty row and the statuses, and the large format.
void saveResultPictures(QWidget *owner)
{
    {
        // A category whose runners have not finished yet: its official list
        // says so under its headings instead of printing an empty page.
        Table kat(demoFolder(), QStringLiteral("Kat")), teiln(demoFolder(), QStringLiteral("Teiln"));
        kat.open();
        teiln.open();
        // Category 9090 and its single runner are added only if the category is missing, so a
        // second run does not add them twice. It runs course 3, and the runner gets no start or
        // finish values.
        if (!kat.locate(QStringLiteral("KatNr"), 9090)) {
            kat.append();
            WKDaten().InitKatRecord(kat);
            kat.setValue(QStringLiteral("KatNr"), 9090);
            kat.setValue(QStringLiteral("KatKurz"), QStringLiteral("H80"));
            kat.setValue(QStringLiteral("KatLang"), QStringLiteral("Herren 80"));
            kat.setValue(QStringLiteral("BahnNr1"), 3);
            kat.post();
            teiln.append();
            WKDaten().InitTeilnRecord(teiln);
            teiln.setValue(QStringLiteral("IdNr"), 9001);
            teiln.setValue(QStringLiteral("KatNr"), 9090);
            teiln.setValue(QStringLiteral("StartNr"), 901);
            teiln.setValue(QStringLiteral("Name"), QStringLiteral("Spät"));
            teiln.setValue(QStringLiteral("Vorname"), QStringLiteral("Karl"));
            teiln.post();
        }
    }
    // 9090 falls outside categories 1–4, so addDemoResults leaves its runner without a finish.
    addDemoResults(demoFolder());
    QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXZielErgForm"), owner, MainFormUtil());
    auto *results = qobject_cast<TPXZielErgForm *>(window.data());
    if (!results)
        return;
    // run opens one menu entry and answers its selection dialog inside the dialog's own loop. It
    // saves the dialog unless dialogName is empty (this avoids a second picture under the same
    // name), applies choose and presses OK. Then it saves the report and leaves report mode, so
    // the next entry starts from the normal view.
    const auto run = [&](void (TPXZielErgForm::*menu)(), const QString &dialogName,
                         const std::function<void(TBereichPXErgebnisForm &)> &choose, const QString &name) {
        answeringDialog([dialogName, choose] {
            auto *d = qobject_cast<TBereichPXErgebnisForm *>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (!dialogName.isEmpty())
                save(d, dialogName);
            choose(*d);
            d->btn_OKClick();
        }, [&] { (results->*menu)(); });
        if (window && window->InReportMode()) {
            save(window, name);
            window->miReportEndeClick();
        }
        settle();
    };
    // Preliminary result: categories 1–4, the ones with results, are chosen one by one through
    // their bookmarks, and then rb_KatAlle is clicked.
    run(&TPXZielErgForm::miVorlaeufigClick, QStringLiteral("TBereichPXErgebnisForm"),
        [](TBereichPXErgebnisForm &d) {
            d.fr_Kat->fld_Ausw->UnselectAll();
            for (int nr : {1, 2, 3, 4})
                if (d.KatDB->locate(QStringLiteral("KatNr"), nr))
                    d.fr_Kat->fld_Ausw->ChooseRecord(d.KatDB->bookmark());
            d.rb_KatAlle->click();
        },
        QStringLiteral("TPXZielErgForm_Vorlaeufig"));
    // The official list for 9090 alone. KatDB is refreshed first so that the category added above
    // can be found; if it is still missing, the picture shows whatever else is chosen.
    run(&TPXZielErgForm::miOffiziellClick, QString(),
        [](TBereichPXErgebnisForm &d) {
            d.rb_TypKatClick();
            d.fr_Kat->fld_Ausw->UnselectAll();
            d.KatDB->refresh();
            if (d.KatDB->locate(QStringLiteral("KatNr"), 9090))
                d.fr_Kat->fld_Ausw->ChooseRecord(d.KatDB->bookmark());
            else
                QTextStream(stderr) << "category 9090 not offered" << Qt::endl;
        },
        QStringLiteral("TPXZielErgForm_Offiziell_ohneErgebnisse"));
    // The same menu entry again, this time by course; here the dialog is saved under a name of its
    // own.
    run(&TPXZielErgForm::miOffiziellClick, QStringLiteral("TBereichPXErgebnisForm_Offiziell"),
        [](TBereichPXErgebnisForm &d) { d.rb_TypBahnClick(); }, QStringLiteral("TPXZielErgForm_Offiziell"));
    // Split times for category 2 only.
    run(&TPXZielErgForm::miZwischenzeitenClick, QStringLiteral("TBereichPXErgebnisForm_Zwischenzeiten"),
        [](TBereichPXErgebnisForm &d) {
            d.rb_TypKatClick();
            d.fr_Kat->fld_Ausw->UnselectAll();
            if (d.KatDB->locate(QStringLiteral("KatNr"), 2))
                d.fr_Kat->fld_Ausw->ChooseRecord(d.KatDB->bookmark());
        },
        QStringLiteral("TPXZielErgForm_Zwischenzeiten"));
    // Press list by club over three categories; the dialog is not saved again, because a second
    // picture under an existing name counts as an error.
    run(&TPXZielErgForm::miOffiziellClick, QString(),
        [](TBereichPXErgebnisForm &d) {
            d.rb_TypClubExtZusammenClick();
            d.fld_ClubExtAnzKat->setText(QStringLiteral("3"));
        },
        QStringLiteral("TPXZielErgForm_Presse"));
    // Statistics take the dialog as it opens, with no changes.
    run(&TPXZielErgForm::miStatistikClick, QString(), [](TBereichPXErgebnisForm &) {},
        QStringLiteral("TPXZielErgForm_Statistik"));
    // The automatic result running: its choice dialog, then the list with
    // the clock and the next print in the status bar. The first print's
    // dialog is cancelled, so nothing goes to a printer.
    answeringDialog([] {
        auto *d = qobject_cast<TPXSelectAutoErgForm *>(QApplication::activeModalWidget());
        if (!d)
            return;
        save(d, QStringLiteral("TPXSelectAutoErgForm"));
        // This timer is armed before OK, so it fires inside whatever modal dialog the first
        // automatic print opens and rejects it.
        QTimer::singleShot(300, [] {
            if (auto *print = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                print->reject();
        });
        d->btn_OKClick();
    }, [&] { results->miAutomatischClick(); });
    if (window && window->InReportMode()) {
        // One tick of the clock timer is run by hand, so that the status bar is filled before the
        // picture is taken.
        results->ClockTimerTimer();
        save(window, QStringLiteral("TPXZielErgForm_Automatisch"));
        window->miReportEndeClick();
    }
    settle();
    // The large-font box is found by object name; if it is missing, the Grossformat picture shows
    // the normal size.
    if (auto *large = window->findChild<QCheckBox *>(QStringLiteral("fld_LargeFont")))
        large->click();
    run(&TPXZielErgForm::miVorlaeufigClick, QString(), [](TBereichPXErgebnisForm &d) { d.rb_TypKatClick(); },
        QStringLiteral("TPXZielErgForm_Grossformat"));
    if (window)
        window->close();
    settle();
}

// The PC-clock finish window: a journal with assigned and free times, a
// start record (green), an unknown start number (red) and a code the course
// does not know (blue); the time dialog of a hand insert; the report with
// its range dialog.
void saveFinishJournalPictures(QWidget *owner)
{
    const QString folder = demoFolder();
    {
        // The journal is filled in a scope of its own and destroyed before the finish window opens
        // on the same folder.
        TFinishJournal journal(folder);
        Table teiln(folder, QStringLiteral("Teiln")), kat(folder, QStringLiteral("Kat"));
        teiln.open();
        kat.open();
        // Up to six runners that have a start number above 0, a start time below WKZeitNone, a
        // category with start type 1 and a course the journal knows.
        QList<std::pair<int, TWKZeit>> runners; // start number, start, individual starts on a course
        for (teiln.first(); !teiln.eof() && runners.size() < 6; teiln.next()) {
            const int startNr = FieldAsInt(teiln.fieldByName(QStringLiteral("StartNr")));
            const int start = FieldAsInt(teiln.fieldByName(QStringLiteral("Start1")));
            if (startNr <= 0 || start < 0 || start >= WKZeitNone
                || !kat.locate(QStringLiteral("KatNr"), teiln.fieldByName(QStringLiteral("KatNr")).asInteger())
                || FieldAsInt(kat.fieldByName(QStringLiteral("StartTyp1"))) != 1 || !journal.HasCourse(startNr))
                continue;
            runners.append({startNr, start});
        }
        // A fixed wall-clock reading; each record adds the time in seconds to it (t / 10), so
        // journal entries carry matching clock times.
        const QDateTime now = QDateTime(QDate(2024, 9, 15), QTime(11, 20, 0));
        const auto take = [&](TWKZeit t, int startNr, int code) {
            journal.Store(PCClockRecord(t, startNr, code, now.addSecs(t / 10)));
        };
        if (!runners.isEmpty())
            take(runners[0].second, runners[0].first, 1); // the start it has, taken at the start
        for (int i = 0; i < runners.size(); ++i) {
            // Finishes 36 minutes after each start, spread by i · 517 units. The third runner's
            // time is stored with start number −1, so it waits for its runner.
            const TWKZeit finish = runners[i].second + 36 * WKZeitMinute + i * 517;
            if (i == 2)
                take(finish, -1, 99); // a time still waiting for its runner
            else
                take(finish, runners[i].first, 99);
        }
        // Start number 999 belongs to nobody. With no runners at all, the fixed times 30000 and
        // 31000 stand in for the derived ones.
        take(runners.isEmpty() ? 30000 : runners.last().second + 40 * WKZeitMinute, 999, 99);
        if (runners.size() > 1)
            take(runners[1].second + 20 * WKZeitMinute, runners[1].first, 25); // no course has 25
        // A second unassigned time, one minute after the one for 999.
        take(runners.isEmpty() ? 31000 : runners.last().second + 41 * WKZeitMinute, -1, 99);
    }
    QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXZielFinishPCForm"), owner, MainFormUtil());
    auto *finish = qobject_cast<TPXZielFinishPCForm *>(window.data());
    if (!finish)
        return;
    window->resize(1080, 560);
    finish->btn_FirstClick();
    save(window, QStringLiteral("TPXZielFinishPCForm_Zeiten"));
    // The hand-insert dialog is saved and rejected, so no time is added to the journal.
    answeringDialog([] {
        if (auto *d = qobject_cast<TPXStempelForm *>(QApplication::activeModalWidget())) {
            save(d, QStringLiteral("TPXStempelForm"));
            d->reject();
        }
    }, [&] { finish->btn_InsertTimeClick(); });
    // fld_Alles is clicked twice: once for the picture, then back to its starting state before OK.
    answeringDialog([] {
        if (auto *d = qobject_cast<TBereichPXZielFinishForm *>(QApplication::activeModalWidget())) {
            d->fld_Alles->click();
            save(d, QStringLiteral("TBereichPXZielFinishForm"));
            d->fld_Alles->click();
            d->btn_OKClick();
        }
    }, [&] { finish->miReportClick(); });
    if (window && window->InReportMode()) {
        save(window, QStringLiteral("TPXZielFinishPCForm_Zeiten_Bericht"));
        window->miReportEndeClick();
    }
    settle();
    delete window.data(); // closing would ask whether to close
    settle();
}

// The SportIdent and timing-device finish windows, offline (no station or
// device on their lines), on the journal of the PC-clock window; the ALGE
// window with chips also with STOP down, punches and times waiting.
void saveFinishDevicePictures(QWidget *owner)
{
    // Every port section below is pointed at this path, which does not exist, so no window finds a
    // line to open.
    const QString offline = QStringLiteral("/nonexistent/pendrix-offline");
    {
        // Each section is loaded and written back with only the device changed, so its other port
        // values stay as they were.
        QStringList sections{QStringLiteral("Time taking driver"), QStringLiteral("MicroGate-REI2")};
        for (int slot = 1; slot <= 5; ++slot)
            sections << QStringLiteral("ComPort%1").arg(slot);
        for (const QString &section : sections) {
            SerialPort port;
            port.SettingsSection = section;
            port.LoadPortSettings();
            port.Settings.Device = offline;
            port.SavePortSettings();
        }
    }
    for (const char *name : {"TPXZielFinishPCSIForm", "TPXZielFinishSIForm", "TPXZielFinishSISIForm",
                             "TPXZielFinishAlgeForm", "TPXZielFinishAlgeSIForm", "TPXZielFinishMGForm",
                             "TPXZielFinishMGSIForm"}) {
        QPointer<TChildFormAllg> window = CreateChildForm(QLatin1String(name), owner, MainFormUtil());
        if (!window)
            continue;
        window->resize(1240, 560);
        settle();
        save(window, QLatin1String(name) + QStringLiteral("_Zeiten"));
        // Only windows derived from TPXZielFinishTTBaseSIForm get the second, STOP picture.
        if (auto *chips = qobject_cast<TPXZielFinishTTBaseSIForm *>(window.data())) {
            // STOP is pressed before anything arrives, so the punches and times pushed below wait
            // instead of being assigned.
            chips->findChild<QToolButton *>(QStringLiteral("btn_StopAutoAssign"))->click();
            for (int i = 0; i < 3; ++i)
                chips->SIDevice()->Feed->Push(TOnlineStempel{0, 100, 500001 + i, -1, 11 * 36000 + 4200 + i * 70});
            for (int i = 0; i < 2; ++i)
                chips->TimeDevice()->Feed->Push(TTimeOnlineStempel{2, -1, 1, 11 * 36000 + 4100 + i * 90});
            settle();
            save(window, QLatin1String(name) + QStringLiteral("_STOP"));
        }
        delete window.data(); // closing would ask whether to close
        settle();
    }
}

// The live windows of the speaker on category 1 (after the results above):
// finishers with places and gaps, two runners still on the course, a time
// that has just come in at the first timing point (highlighted); the choice
// of timing points; the pre-warning list at the second point with one
// arrival highlighted.
void saveLivePictures(QWidget *owner)
{
    const QString folder = demoFolder();
    struct Runner
    {
        int id;
        TWKZeit start, finish;
    };
    QList<Runner> runners;
    // Position and code of the first two controls of discipline 1; the speaker and pre-warning
    // windows use these as their timing points.
    QList<std::pair<int, int>> points; // position and code of the first two points of the course
    {
        Table teiln(folder, QStringLiteral("Teiln")), kat(folder, QStringLiteral("Kat")),
            posten(folder, QStringLiteral("BahnPosten"));
        for (Table *t : {&teiln, &kat, &posten})
            t->open();
        // Without category 1 nothing is set up and no live picture is taken.
        if (!kat.locate(QStringLiteral("KatNr"), 1))
            return;
        posten.setIndexName(QStringLiteral("PNr"));
        // The filter keeps discipline 1 of category 1's course, in PNr order, so the first two
        // rows are the first two controls.
        posten.setFilter({{QStringLiteral("BahnNr"), kat.value(QStringLiteral("BahnNr1"))}, {QStringLiteral("TbNr"), 1}});
        for (posten.first(); !posten.eof() && points.size() < 2; posten.next())
            points.append({posten.value(QStringLiteral("PNr")).toInt(), posten.value(QStringLiteral("CodeNr")).toInt()});
        teiln.setFilter({{QStringLiteral("KatNr"), 1}});
        // ClubNr 0 marks the vacant place added by addDemoResults; a null Ziel1 is read as no
        // finish.
        for (teiln.first(); !teiln.eof(); teiln.next())
            if (teiln.value(QStringLiteral("ClubNr")).toInt() != 0) // the vacant place runs nowhere
                runners.append({teiln.value(QStringLiteral("IdNr")).toInt(),
                                teiln.value(QStringLiteral("Start1")).toInt(),
                                teiln.value(QStringLiteral("Ziel1")).isNull()
                                    ? WKZeitNone
                                    : teiln.value(QStringLiteral("Ziel1")).toInt()});
    }
    // The pictures need both timing points and at least four runners: at least two finishers plus
    // the two taken off the course.
    if (points.size() < 2 || runners.size() < 4)
        return;
    // Upsert: locates the record with key = id and edits it, or appends one with only the key set,
    // then writes the given fields and posts.
    const auto setValues = [&folder](const QString &table, const QString &key, int id,
                                     const QList<std::pair<QString, QVariant>> &values) {
        Table t(folder, table);
        t.open();
        if (!t.locate(key, id)) {
            t.append();
            t.setValue(key, id);
        } else {
            t.edit();
        }
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    };
    // The last two are still on the course: one has passed the first point,
    // the other nothing yet.
    Runner &l1 = runners[runners.size() - 2], &l2 = runners.back();
    // Both last runners lose finish, time and status, and their punch record from addDemoResults
    // is deleted, so the live windows count them as still running.
    for (Runner *r : {&l1, &l2}) {
        r->finish = WKZeitNone;
        setValues(QStringLiteral("Teiln"), QStringLiteral("IdNr"), r->id,
                  {{"Ziel1", WKZeitNone}, {"Zeit1", WKZeitNone}, {"NCKen1", 0}});
        Table punches(folder, QStringLiteral("TeilnZeit"));
        punches.open();
        if (punches.locate(QStringLiteral("TeilnIdNr"), r->id)) // punches of earlier pictures
            punches.deleteRecord();
    }
    // now is three minutes after the latest finish, so every finisher is already in; with no
    // finisher it stays 0.
    TWKZeit now = 0;
    for (const Runner &r : runners)
        if (r.finish < WKZeitNone)
            now = std::max(now, r.finish + 3 * WKZeitMinute);
    // The first point is passed 9 minutes after the start plus n·17 s, the second 21 minutes after
    // plus n·23 s. A time not before now has not been reached yet and is left out.
    for (qsizetype n = 0; n < runners.size(); ++n) {
        const Runner &r = runners[n];
        const TWKZeit first = r.start + 9 * WKZeitMinute + TWKZeit(n) * 170;
        const TWKZeit second = r.start + 21 * WKZeitMinute + TWKZeit(n) * 230;
        // l2 gets no punch here; its first-point time is written only after the speaker window has
        // opened.
        if (r.id == l2.id || first >= now)
            continue;
        QList<std::pair<QString, QVariant>> pairs{{"CodeNr1", points[0].second}, {"Zeit1", first}};
        // l1 keeps only the first point. Others get the second point as well once it is before
        // now; setValues replaces only their first two pairs.
        if (r.id != l1.id && second < now)
            pairs << std::pair<QString, QVariant>{"CodeNr2", points[1].second} << std::pair<QString, QVariant>{"Zeit2", second};
        setValues(QStringLiteral("TeilnZeit"), QStringLiteral("TeilnIdNr"), r.id, pairs);
    }
    // Two SpKat records, with ids 900 and 901, one per timing point for category 1, discipline 1,
    // both shown.
    for (int k = 0; k < 2; ++k)
        setValues(QStringLiteral("SpKat"), QStringLiteral("IdNr"), 900 + k,
                  {{"KatNr", 1}, {"TbNr", 1}, {"PNr", points[k].first}, {"CodeNr", points[k].second}, {"Show", true}});
    {
        // Saved window settings: the speaker opens on category 1, the pre-warning list on the
        // second point's code. UpdateFile writes them before the windows read them.
        IniFile ini(AppCfg().IniName);
        ini.WriteInteger(QStringLiteral("TPXZielSpeakerFormSettings"), QStringLiteral("ClassNo"), 1);
        ini.WriteInteger(QStringLiteral("TPXZielPrewarnFormSettings"), QStringLiteral("Control"), points[1].second);
        ini.UpdateFile();
    }
    const QDateTime day(QDate(2024, 9, 15), QTime(10, 0));
    // The program clock is pinned to now, counted from 10:00 of a fixed day; time units are turned
    // into milliseconds by ×100.
    SetClock([day, now] { return day.addMSecs(qint64(now) * 100); });

    QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXZielSpeakerForm"), owner, MainFormUtil());
    if (auto *speaker = qobject_cast<TPXZielSpeakerForm *>(window.data())) {
        // This time is written after the window has loaded, so the next timer tick finds it as a
        // new arrival. It is the earlier of one minute before now and l2's start plus 9 minutes.
        setValues(QStringLiteral("TeilnZeit"), QStringLiteral("TeilnIdNr"), l2.id,
                  {{"CodeNr1", points[0].second}, {"Zeit1", std::min(now - WKZeitMinute, l2.start + 9 * WKZeitMinute)}});
        speaker->RunningTimerTimer();
        save(window, QStringLiteral("TPXZielSpeakerForm"));
        // The point choice is created with show() rather than exec(), and is deleted right after
        // its picture.
        auto *choice = new TPXSelectControlForm(window, 1, folder, 1);
        choice->show();
        save(choice, QStringLiteral("TPXSelectControlForm"));
        delete choice;
        window->close();
        settle();
    }
    window = CreateChildForm(QStringLiteral("TPXZielPrewarnForm"), owner, MainFormUtil());
    if (auto *prewarn = qobject_cast<TPXZielPrewarnForm *>(window.data())) {
        // In the same way, l1 reaches the second point one minute before now, after the
        // pre-warning window is open.
        setValues(QStringLiteral("TeilnZeit"), QStringLiteral("TeilnIdNr"), l1.id,
                  {{"CodeNr2", points[1].second}, {"Zeit2", now - WKZeitMinute}});
        prewarn->RunningTimerTimer();
        save(window, QStringLiteral("TPXZielPrewarnForm"));
        window->close();
        settle();
    }
    // Clears the pinned clock, so later pictures no longer use the fixed time.
    SetClock({});
}

// A town run with age and sex classes, an open class and the reserve
// category, a few clubs with their addresses and entered runners.
// Cards as the station reads them, for the runners of the first categories:
// each course run in full, the second runner without her third control, and
// the lost card 500123 (see the lost-card list).
void feedDemoCards(TPXZielSIKartenLesenForm &window)
{
    // The card-reader driver is looked up among the window's children; without one, no card is
    // fed.
    auto *driver = window.findChild<TSIV3LeseTreiber *>();
    if (!driver)
        return;
    Table teiln(demoFolder(), QStringLiteral("Teiln")), kat(demoFolder(), QStringLiteral("Kat")),
        posten(demoFolder(), QStringLiteral("BahnPosten"));
    for (Table *t : {&teiln, &kat, &posten})
        t->open();
    posten.setIndexName(QStringLiteral("PNr"));
    // Runners 1, 2, 3 and 23 each get a card with their SIKartenNr1 and the controls of their
    // category's course in PNr order; a runner or category that cannot be found is skipped.
    for (int id : {1, 2, 3, 23}) {
        if (!teiln.locate(QStringLiteral("IdNr"), id) || !kat.locate(QStringLiteral("KatNr"), teiln.value("KatNr")))
            continue;
        auto card = std::make_unique<TControlCard>();
        card->CardType = 6;
        card->CardNumber = teiln.value(QStringLiteral("SIKartenNr1")).toInt();
        card->Valid = true;
        // Start, clear, check and last punch share one empty punch value; only the controls and
        // the finish get real times.
        card->StartPunch = card->ClearPunch = card->CheckPunch = card->LastPunch = TSIPunch{0, -1, WKZeitNone};
        posten.setFilter({FilterCondition{QStringLiteral("BahnNr"), kat.value(QStringLiteral("BahnNr1"))}});
        int k = 0;
        // Each card starts at its own offset per id; every control then adds 1200 + 60·((7k + id)
        // % 9) units.
        TWKZeit t = 10 * 36000 + id * 600;
        // At most 64 controls are written to one card.
        for (posten.first(); !posten.eof() && k < 64; posten.next()) {
            t += 1200 + 60 * ((k * 7 + id) % 9);
            // Runner 2's third control is left out, but the clock has already advanced, so the gap
            // shows in the times.
            if (id == 2 && k == 2) {
                ++k;
                continue;
            }
            card->Punches[size_t(card->PunchCount++)] =
                TSIPunch{quint16(posten.value(QStringLiteral("CodeNr")).toInt()), 0, t};
            ++k;
        }
        // The finish punch comes 300 units after the last control.
        card->FinishPunch = TSIPunch{0, 0, t + 300};
        driver->CardList.Add(std::move(card));
    }
    // The data signal is emitted by hand, so the window reads CardList as it does after a read.
    emit driver->WM_SIDATA();
    settle();
}

// Fills the competition with 14 categories, a second club address, four clubs each with an
// address, ten listed runners and generated runners up to id 50, then the courses.
void addDemoData(const QString &folder)
{
    // Opens the table for each call and appends one record without an Init call, so only the
    // fields given are set.
    const auto add = [&folder](const QString &table, const QList<std::pair<QString, QVariant>> &values) {
        Table t(folder, table);
        t.open();
        t.append();
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    };
    const struct
    {
        int nr;
        const char *kurz, *lang;
        double fee;
        bool male;
        int age, typ;
    } cats[] = {{1, "H21E", "Herren Elite", 14, true, 21, 0},  {2, "D21E", "Damen Elite", 14, false, 21, 0},
                {3, "H35", "Herren 35", 12, true, 35, 1},      {4, "D35", "Damen 35", 12, false, 35, 1},
                {5, "H45", "Herren 45", 12, true, 45, 1},      {6, "D45", "Damen 45", 12, false, 45, 1},
                {7, "H55", "Herren 55", 12, true, 55, 1},      {8, "D55", "Damen 55", 12, false, 55, 1},
                {9, "H16", "Männliche Jugend 16", 6, true, 14, 2}, {10, "D16", "Weibliche Jugend 16", 6, false, 14, 2},
                {11, "H12", "Schüler 12", 0, true, 10, 2},     {12, "D12", "Schülerinnen 12", 0, false, 10, 2},
                {13, "Offen", "Offene Klasse", 8, true, -1, 3}, {11000, "Res", "Reserve", 0, true, -1, 0}};
    // Startgeld2 is the fee plus 3 where a fee is due; a free category stays at 0.
    for (const auto &c : cats)
        add(QStringLiteral("Kat"), {{"KatNr", c.nr}, {"KatKurz", QString::fromUtf8(c.kurz)},
                                    {"KatLang", QString::fromUtf8(c.lang)}, {"Startgeld", c.fee},
                                    {"Startgeld2", c.fee > 0 ? c.fee + 3 : 0.0}, {"Maennlich", c.male},
                                    {"AlterVon", c.age}, {"KatTyp1", c.typ}});
    const struct
    {
        int nr;
        const char *ort, *abk, *mail;
    } clubs[] = {{1, "Musterhausen", "TSV", "meldung@tsv-musterhausen.de"},
                 {2, "Bergheim", "OLG", "ol@olg-bergheim.de"},
                 {3, "Köln", "SC", "laufen@sc-koeln.de"},
                 {4, "Würzburg", "LG", "meldestelle@lg-wuerzburg.de"}};
    // Address 10 is linked as club 2's second address through AdressIdNr2 below. The club
    // addresses take postal code 50000 + 111·nr, which is 50111 for club 1.
    add(QStringLiteral("Adress"), {{"IdNr", 10}, {"Name", QStringLiteral("Kassenwart")},
                                   {"Strasse", QStringLiteral("Am Hang 3")}, {"PLZ", QStringLiteral("50222")},
                                   {"Ort", QStringLiteral("Bergheim")}, {"EMail", QStringLiteral("kasse@olg-bergheim.de")}});
    for (const auto &c : clubs) {
        add(QStringLiteral("Adress"), {{"IdNr", c.nr}, {"Name", QStringLiteral("Meldestelle ") + QString::fromUtf8(c.abk)},
                                       {"PLZ", QString::number(50000 + c.nr * 111)}, {"Ort", QString::fromUtf8(c.ort)},
                                       {"EMail", QString::fromLatin1(c.mail)}});
        add(QStringLiteral("Club"), {{"ClubNr", c.nr}, {"Ort", QString::fromUtf8(c.ort)},
                                     {"Abk", QString::fromUtf8(c.abk)}, {"Nat", QStringLiteral("GER")},
                                     {"AdressIdNr", c.nr}, {"AdressIdNr2", c.nr == 2 ? 10 : -1},
                                     {"SGAnz1", c.nr % 3}, {"SGAnz2", c.nr == 2 ? 4 : 0}, {"SG1", c.nr == 1 ? 10.0 : 0.0}});
    }
    const struct
    {
        const char *name, *vorname;
        int kat, club;
        int card = 0;   // 0: 500100 + id
    } runners[] = {{"Müller", "Anna", 2, 1},  {"Schäfer", "Jörg", 1, 2},  {"Weiß", "Lena", 4, 3},
                   {"Öztürk", "Deniz", 9, 1}, {"Groß", "Peter", 5, 4},    {"Bauer", "Jürgen", 3, 2},
                   {"Keller", "Sophie", 10, 3}, {"Hoffmann", "Till", 13, 4}, {"Müller", "Bärbel", 6, 1},
                   // The highest card number there is, eight digits.
                   {"Lindner", "Katrin", 2, 3, 16777215}};
    int id = 0;
    // Each runner gets id, start number 100 + id and card 500100 + id unless a card is listed.
    // Bezahlt is set for odd ids, and MietSIKarte for every id divisible by three.
    for (const auto &r : runners) {
        ++id;
        add(QStringLiteral("Teiln"), {{"IdNr", id}, {"StartNr", 100 + id}, {"SIKartenNr1", r.card ? r.card : 500100 + id},
                                      {"Name", QString::fromUtf8(r.name)}, {"Vorname", QString::fromUtf8(r.vorname)},
                                      {"KatNr", r.kat}, {"ClubNr", r.club},
                                      {"IstStartgeld", 8.0 + 2 * (id % 3)}, {"Bezahlt", id % 2 == 1},
                                      {"MietSIKarte", id % 3 == 0}});
    }
    // Fifty entries in all for the entry window, with years, sexes, fees and rented cards.
    const char *surnames[] = {"Becker", "Fischer", "Wagner", "Schulz", "Koch", "Richter", "Klein", "Wolf",
                              "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hartmann"};
    const char *given[][2] = {{"Lukas", "Marie"}, {"Felix", "Sophie"}, {"Jonas", "Emma"}, {"Paul", "Hannah"},
                              {"Maximilian", "Lea"}, {"Elias", "Mia"}, {"Ben", "Jana"}};
    // The loop is bounded by id, not i, so it stops at the fiftieth entry however many listed
    // runners came before.
    for (int i = 0; id < 50; ++i) {
        ++id;
        const bool male = i % 2 == 0;
        // Men and women alternate, and categories cycle through 1–12 in pairs: i = 0 → 1, i = 1 →
        // 2, i = 5 → 12, i = 6 → 1. When i % 7 is 3, the runner rents a card and has card number
        // −1.
        const int kat = (male ? 1 : 2) + 2 * (i % 6);
        add(QStringLiteral("Teiln"),
            {{"IdNr", id}, {"StartNr", 100 + id}, {"SIKartenNr1", i % 7 == 3 ? -1 : 500100 + id},
             {"Name", QString::fromUtf8(surnames[i % 15])}, {"Vorname", QString::fromUtf8(given[i % 7][male ? 0 : 1])},
             {"Jgg", 1960 + (i * 7) % 55}, {"Maennlich", male}, {"KatNr", kat}, {"ClubNr", 1 + i % 4},
             {"IstStartGeld", kat <= 8 ? 12.0 : 6.0}, {"MietSIKarte", i % 7 == 3}, {"Bezahlt", i % 3 == 0},
             {"StBlock1", 1 + i % 3}});
    }
    // Courses come last, so that addDemoCourses finds every category to give a course to.
    addDemoCourses(folder);
}

// A start organisation as an event office lays it out: 60 categories in ten
// channels, mostly one-minute starts, two-minute and double starts, a mass
// start, five categories still to be placed and one overlap; the categories
// run twelve courses, placed by course in ten channels.
void addDemoOrganisation(const QString &folder)
{
    // Creates an empty table for every competition table definition in the new folder.
    Database &d = Database::open(folder, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    Table bahnen(folder, QStringLiteral("Bahnen"));
    bahnen.open();
    // Twelve courses. Courses 1–11 get channel (b − 1) % 10 + 1, so course 11 shares channel 1 and
    // starts at 90 minutes; course 3 uses double intervals and course 4 start type 2. Course 12
    // stays unplaced.
    for (int b = 1; b <= 12; ++b) {
        bahnen.append();
        WKDaten().InitBahnenRecord(bahnen);
        bahnen.setValue(QStringLiteral("BahnNr"), b);
        // Named by letter and length 2 + b·0.5 km: course 1 is A with 2.5 km.
        bahnen.setValue(QStringLiteral("Bez"), QStringLiteral("Bahn %1 (%2 km)").arg(QChar('A' + b - 1)).arg(2 + b * 0.5));
        if (b <= 11) {
            bahnen.setValue(QStringLiteral("Startbox1"), (b - 1) % 10 + 1);
            bahnen.setValue(QStringLiteral("StartZ11"), b == 11 ? 600 * 90 : 0);
            bahnen.setValue(QStringLiteral("StartInt1"), b == 3 ? 1200 : 600);
            bahnen.setValue(QStringLiteral("StartTyp1"), b == 4 ? 2 : 1);
            bahnen.setValue(QStringLiteral("Vakant"), 2);
        }
        bahnen.post();
    }
    static const char *const age[] = {"10", "12", "14", "16", "18", "20", "21E", "21A", "21B", "35", "40", "45",
                                      "50", "55", "60", "65", "70", "75", "80", "K"};
    Table kat(folder, QStringLiteral("Kat"));
    Table teiln(folder, QStringLiteral("Teiln"));
    kat.open();
    teiln.open();
    int id = 0;
    TWKZeit next[11] = {};
    for (int n = 1; n <= 60; ++n) {
        // Categories 1–20 are H, 21–40 D and 41–60 O, each with the twenty suffixes: n = 27 gives
        // D21E.
        const int sex = (n - 1) / 20; // H, D, then open classes
        const QString kurz = (sex == 0 ? QStringLiteral("H") : sex == 1 ? QStringLiteral("D") : QStringLiteral("O"))
                             + QLatin1String(age[(n - 1) % 20]);
        // 3 to 25 entries per category: n = 1 gets 10, n = 3 gets 24.
        const int entries = 3 + (n * 7) % 23;
        const int channel = (n - 1) % 10 + 1;
        kat.append();
        WKDaten().InitKatRecord(kat);
        kat.setValue(QStringLiteral("KatNr"), n);
        kat.setValue(QStringLiteral("KatKurz"), kurz);
        kat.setValue(QStringLiteral("KatLang"), kurz);
        kat.setValue(QStringLiteral("BahnNr1"), (n - 1) % 12 + 1);
        // Only categories 1–55 are placed; 56–60 stay without channel or start time.
        if (n <= 55) {
            // Category 17 is a mass start (type 0, interval 0), 24 uses type 2, and channel 3 uses
            // 1200-unit intervals, the rest 600.
            const int type = n == 17 ? 0 : n == 24 ? 2 : 1;
            const TWKZeit interval = type == 0 ? 0 : channel == 3 ? 1200 : 600;
            kat.setValue(QStringLiteral("Startbox1"), channel);
            kat.setValue(QStringLiteral("StartZ11"), next[channel]);
            kat.setValue(QStringLiteral("StartInt1"), interval);
            kat.setValue(QStringLiteral("StartTyp1"), type);
            kat.setValue(QStringLiteral("Vakant"), 1);
            kat.setValue(QStringLiteral("StartPlatz1"), channel <= 5 ? 1 : 2);
            // One slot more than there are entries, for the vacant place set above.
            const int slotCount = entries + 1;
            // Type 2 fills two slots per start time and a mass start uses one. Category 3 on
            // channel 3 has 24 entries, 25 slots and 25·1200 units; a mass start also leaves 600
            // units free after itself.
            const int times = type == 0 ? 1 : type == 2 ? (slotCount + 1) / 2 : slotCount;
            // One category starts a minute too early: the overlap shows in red.
            next[channel] += times * interval + (type == 0 ? 600 : 0) - (n == 38 ? 600 : 0);
        }
        kat.post();
        for (int i = 0; i < entries; ++i) {
            teiln.append();
            WKDaten().InitTeilnRecord(teiln);
            teiln.setValue(QStringLiteral("IdNr"), ++id);
            teiln.setValue(QStringLiteral("KatNr"), n);
            // Clubs cycle through 1–4 by id; runners get generated names only.
            teiln.setValue(QStringLiteral("ClubNr"), 1 + id % 4);
            teiln.setValue(QStringLiteral("Name"), QStringLiteral("Läufer %1").arg(id));
            teiln.post();
        }
    }
}

// An entry file for the import windows' reports: an update, a new runner of a
// new club, and a line the import refuses.
void prepareImport(TTeilnImportForm *window)
{
    const QString file = QDir::temp().filePath(QStringLiteral("pendrix-demo-meldungen.csv"));
    // Joins the given columns with semicolons, padded to 38 fields with empty ones.
    const auto line = [](const QStringList &cols) {
        QStringList f(38);
        for (int i = 0; i < cols.size(); ++i)
            f[i] = cols[i];
        return f.join(QLatin1Char(';'));
    };
    // TeilnHeader's header line first; every line ends in CR LF.
    QString text = TeilnHeader() + QStringLiteral("\r\n");
    // Start number 101 matches an existing runner; 120 is a new runner with a club the competition
    // does not have; 121 has neither card nor club.
    text += line({"101", "500101", "", "Müller", "Anna", "", "", "", "", "", "", "", "", "1", "TSV", "Musterhausen", "",
                  "2"}) + QStringLiteral("\r\n");
    text += line({"120", "500120", "", "Neumann", "Clara", "88", "W", "", "", "", "", "", "", "", "OLV", "Lindenau", "",
                  "10"}) + QStringLiteral("\r\n");
    text += line({"121", "", "", "Fremd", "Felix", "", "", "", "", "", "", "", "", "", "", "", "", "77"})
            + QStringLiteral("\r\n");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(Win1252::encode(text));
    f.close();
    window->rb_CSV->setChecked(true);
    window->fld_ImportFilename->setText(file);
    // The exchange import starts from "Hinzufügen und ändern" here: the
    // demonstration keeps its participants.
    window->rb_TeilnAddUpdate->setChecked(true);
    window->rb_WKImportClubUse->setChecked(true);
    window->rb_WKImportKatUse->setChecked(true);
}

// The runner archive: its categories, clubs with an address and runners,
// some of them with their own address.
void addDemoArchive(const QString &folder)
{
    const auto add = [&folder](const QString &table, const QList<std::pair<QString, QVariant>> &values) {
        Table t(folder, table);
        t.open();
        t.append();
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    };
    const char *const cats[] = {"HE", "DE", "HAK", "DAK", "HJ", "DJ"};
    // Archive categories get numbers 31–36, the ones the runners below and the category map in
    // main refer to.
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("ArKat"), {{"KatNr", 31 + i}, {"KatKurz", QString::fromUtf8(cats[i])}});
    const struct
    {
        int nr;
        const char *ort, *abk;
    } clubs[] = {{12, "Musterhausen", "TSV"}, {13, "Graz", "SV"}, {14, "Linz", "SU"}};
    for (const auto &c : clubs) {
        add(QStringLiteral("ArAdress"), {{"IdNr", c.nr}, {"Name", QStringLiteral("Meldestelle ") + QString::fromUtf8(c.abk)},
                                         {"Ort", QString::fromUtf8(c.ort)}});
        add(QStringLiteral("ArClub"), {{"ClubNr", c.nr}, {"Ort", QString::fromUtf8(c.ort)},
                                       {"Abk", QString::fromUtf8(c.abk)}, {"AdressIdNr", c.nr}});
    }
    const struct
    {
        const char *name, *vorname;
        int jgg;
        bool male;
        int club, kat, card;
    } runners[] = {{"Berger", "Max", 1988, true, 13, 31, 500321},  {"Brunner", "Lisa", 2011, false, 14, 36, -1},
                   {"Fuchs", "Jakob", 1975, true, 12, 33, 401122},  {"Gruber", "Magdalena", 1992, false, 13, 32, 700450},
                   {"Huber", "Stefan", 1968, true, 14, 33, 388120},  {"Maier", "Johanna", 2009, false, 12, 36, 612004},
                   {"Moser", "Anna", 1999, false, 13, 32, 733001},   {"Müller", "Tobias", 2010, true, 12, 35, -1},
                   {"Pichler", "Eva", 1981, false, 14, 34, 455900},  {"Wagner", "Lukas", 2001, true, 13, 31, 720015},
                   {"Weiß", "Sophie", 1995, false, 12, 32, 701777},  {"Wimmer", "Florian", 1979, true, 14, 33, 390011}};
    int id = 0;
    for (const auto &r : runners) {
        ++id;
        const int adress = 100 + id;
        // Runners 1, 4, 7 and 10 get an address of their own, 100 + id, linked from the runner;
        // the others get −1.
        if (id % 3 == 1)
            add(QStringLiteral("ArAdress"), {{"IdNr", adress}, {"Strasse", QStringLiteral("Hauptstraße %1").arg(id)},
                                             {"PLZ", QString::number(8000 + id)}, {"Ort", QStringLiteral("Graz")}});
        add(QStringLiteral("ArTeiln"), {{"IdNr", id}, {"DBIdNr", QStringLiteral("AUT%1").arg(4000 + id)},
                                        {"Name", QString::fromUtf8(r.name)}, {"Vorname", QString::fromUtf8(r.vorname)},
                                        {"Jgg", r.jgg}, {"Maennlich", r.male}, {"ClubNr", r.club}, {"KatNr", r.kat},
                                        {"SIKartenNr", r.card}, {"AdressIdNr", id % 3 == 1 ? adress : -1}});
    }
}

} // namespace

// The work-window base classes on the demonstration categories, until the
// program's own work windows take their place in the pictures.
class TDemoKatForm : public TChildForm
{
    Q_OBJECT
public:
    // Lays a TDWDBGrid over WorkPanel with no margins; the tables are connected later in
    // AssignTables.
    TDemoKatForm(QWidget *owner, IMainFormUtil *util) : TChildForm(owner, util)
    {
        setWindowTitle(QStringLiteral("Kategorien"));
        HelpContext = 1110;
        WorkPanel->resize(520, 320);
        auto *layout = new QVBoxLayout(WorkPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new TDWDBGrid(WorkPanel);
        layout->addWidget(grid);
    }
    TDWDBGrid *grid;

    // Both ChildDB and RptDB point at the demo Kat table. The grid shows two columns, number and
    // short name, 50 and 110 pixels wide.
    void AssignTables() override
    {
        WorkGrid = grid;
        ChildDB->setDatabaseName(demoFolder());
        ChildDB->setTableName(QStringLiteral("Kat"));
        RptDB->setDatabaseName(demoFolder());
        RptDB->setTableName(QStringLiteral("Kat"));
        grid->SetDataSet(ChildDB);
        TDWColumn number, name;
        number.fieldName = QStringLiteral("KatNr");
        number.title = QStringLiteral("Nr");
        number.width = 50;
        name.fieldName = QStringLiteral("KatKurz");
        name.title = QStringLiteral("Kurzname");
        name.width = 110;
        grid->SetColumns({number, name});
    }
    void OpenTables() override
    {
        OpenTable(*ChildDB);
        OpenTable(*RptDB);
    }
    // The base report first, then one text row per category in the form "number  short name", each
    // followed by AddReportRow.
    void BuildReport() override
    {
        TChildForm::BuildReport();
        for (RptDB->first(); !RptDB->eof(); RptDB->next()) {
            ChildDBReport->AddTextRow(RptDB->fieldByName(QStringLiteral("KatNr")).asString() + QStringLiteral("  ")
                                          + RptDB->fieldByName(QStringLiteral("KatKurz")).asString(),
                                      false);
            AddReportRow();
        }
    }
};

// Runs the whole session in one process; it returns 1 if the competition cannot be made, if
// nothing was saved, or if any name came twice.
int main(int argc, char **argv)
{
    // Scratch home for the screen file, the default home and the report printer's PDF; it is
    // removed when main returns.
    QTemporaryDir home;
    // An offscreen platform is set only when none is given. It gets one 1920×1080 screen at 96 dpi
    // and device pixel ratio 1.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // The screen of an office PC, so windows open at the size they get there.
        const QString screen = home.filePath(QStringLiteral("screen.json"));
        QFile json(screen);
        if (json.open(QIODevice::WriteOnly))
            json.write(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1920, "height": 1080,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        json.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
    }
    // A home variable already set is kept; otherwise the scratch folder is used.
    if (!qEnvironmentVariableIsSet("PENDRIX_HOME"))
        qputenv("PENDRIX_HOME", home.path().toLocal8Bit());
    qputenv("PENDRIX_SECRET_STORE", "memory");

    PendrixApplication app(argc, argv);
    PendrixApplication::setApplicationName(QStringLiteral("Pendrix"));
    // Boxes and questions of the domain show the program's own dialogs.
    TControlsMessageService dialogs;
    // The program's own dialogs become the default message service; SilentMessages is installed
    // over it below.
    MessageService::setDefault(&dialogs);
    SystemFormats::loadFromSystemLocale();
    // First argument, or "snapshots" relative to the working directory; it is created with its
    // parents.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("snapshots");
    QDir().mkpath(outDir);

    // SilentMessages stays installed for the whole run; onShow and queued answers are set for
    // single windows below and cleared again after them.
    SilentMessages messages;
    MessageService::install(&messages);
    // Translations, shortcuts, layouts and registrations are set up before any window, because the
    // loops below walk RegisteredDialogs and RegisteredChildForms.
    EnsureTranslationTable();
    RedirectShortCutToText();
    InstallDefaultLayouts();
    InstallDefaultLabelLayouts();
    RegisterShellWindows();
    RegisterEntriesWindows();
    RegisterStartlistsWindows();
    RegisterFinishWindows();
    RegisterReportEditorWindows();
    InstallHelpKey();
    InstallAccelerators();
    InstallWindowFitting();

    // The first start: no size stored yet, no competition.
    {
        // During this first start the opener clears WKFolder when asked to; it is cleared again
        // once the first pictures are taken.
        SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
        QPointer<TPXMainForm> first = TPXMainForm::Create();
        save(first, QStringLiteral("TPXMainForm_ErsterStart"));
        std::unique_ptr<QDialog> choose(CreateRegisteredDialog(QStringLiteral("TOLWKAuswaehlenForm"), first, 0));
        choose->show();
        save(choose.get(), QStringLiteral("TOLWKAuswaehlenForm_ohneWettkampf"));
        choose.reset();
        // Deleted directly through the QPointer, before the demonstration competition exists.
        delete first.data();
        SetWKOpener({});
    }

    // The demonstration competition, opened as the last one used.
    TUrWKDaten::WKPrefix = QStringLiteral("PXWK");
    {
        // Competition 1 has chip and time taking switched on, and its start and zero times on the
        // same day at 10 * 36000.
        TPXWKCfg cfg;
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Stadtlauf Musterhausen");
        cfg.ChipSystem = 1;
        cfg.TimeTaking = 1;
        cfg.StZTDate[1] = cfg.ZTDate = DateToDays(QDate(2024, 9, 15));
        cfg.StZT[1] = cfg.ZT = 10 * 36000;
        cfg.SIOptionsOK = true;
        cfg.SIReadFinishTime = true; // the cards' finish punches count: the readout shows finish and run times
        // EFName and EFAmount pair up by index. Index 0 stays empty with amount 0, and the last
        // amount is negative.
        cfg.EFName = {QString(), QStringLiteral("Essen"), QStringLiteral("Übernachtung"), QStringLiteral("Bus"),
                      QStringLiteral("Karte"), QStringLiteral("Rabatt")};
        cfg.EFAmount = {0, 8.0, 12.5, 3.0, 1.5, -2.0};
        cfg.RentSIPrice = 2.5;
        // If the competition cannot be created, the run ends here with exit code 1.
        if (WKDaten().CreateWK(cfg) != 0) {
            QTextStream(stderr) << "the demonstration competition could not be made" << Qt::endl;
            return 1;
        }
        addDemoData(demoFolder());
        addDemoArchive(WKDaten().ArchiveFolder);
    }
    SetWKOpener({[] { return WKDaten().OpenWK(); }, [] { WKDaten().WKFolder.clear(); }});
    AppCfg().WKI = 1;
    // The main window's stored rectangle: 960×600 at the origin.
    AppCfg().Window = QRect(0, 0, 960, 600);

    QPointer<TPXMainForm> form = TPXMainForm::Create();
    save(form, QStringLiteral("TPXMainForm"));
    // Each menu is saved dropped down, under the window's name plus the menu's object name.
    for (QMenu *menu : {form->miWK, form->miCfg, form->miMld, form->miZiel, form->miHilfeMenue})
        saveWithMenu(form, menu, QStringLiteral("TPXMainForm_") + menu->objectName());

    {
        TPXHilfeInfoBox box(form);
        box.show();
        save(&box, QStringLiteral("TPXHilfeInfoBox"));
    }
    {
        TNetzwerkFehlerForm dialog(form, form);
        dialog.show();
        save(&dialog, QStringLiteral("TNetzwerkFehlerForm"));
    }
    {
        TMLSelectForm dialog(form, *form->MLTranslator, AppCfg().DBLanguageId);
        dialog.show();
        save(&dialog, QStringLiteral("TMLSelectForm"));
    }
    {
        // The label print and layout dialogs share one label layout file from the layout folder.
        const QString labels = AppCfg().LayoutDir + QStringLiteral("/Adressen3x8.lmf");
        TDWLabelPrintDialog dialog(form, labels);
        dialog.show();
        save(&dialog, QStringLiteral("TDWLabelPrintDialog"));
        TLabelLayout layout(labels);
        TLayoutDefDialog settings(form, layout);
        settings.show();
        save(&settings, QStringLiteral("TLayoutDefDialog"));
    }
    {
        // The timing drivers' port settings and their trace window, with
        // one ALGE time line received.
        TAlgeTreiber driver;
        // The port dialog edits the driver's ComPort. Trace is switched on before a record is fed
        // through ComPortReceiveData, so the trace view has a received line to show.
        TComDrv32CfgForm dialog(form, driver.ComPort, QString());
        dialog.show();
        save(&dialog, QStringLiteral("TComDrv32CfgForm"));
        TTimeTreiberView view(&driver, form);
        driver.TraceEnabled = true;
        driver.ComPortReceiveData(ALGE::BuildRecord(0, 2, 42, 452967));
        settle();
        view.show();
        save(&view, QStringLiteral("TTimeTreiberView"));
    }
    {
        // An upload target and three result files feed the upload and mail dialogs; the upload
        // picture shows one file at 40 %.
        TWebServer server{QStringLiteral("ftp.ol-nord.de"), QStringLiteral("ergebnisse/2026"),
                          QStringLiteral("verein"), QStringLiteral("geheim"), QString(), false};
        const QStringList files = {QStringLiteral("ergebnis.htm"), QStringLiteral("ergebnis_1.htm"),
                                   QStringLiteral("ergebnis_2.htm")};
        TDWWebServerDefForm target(form, files, server);
        target.show();
        save(&target, QStringLiteral("TDWWebServerDefForm"));
        TDWWebUploadForm upload(form, files, server);
        upload.fld_Dateiname->setText(QStringLiteral("ergebnis_1.htm"));
        upload.pb_Status->setValue(40);
        upload.show();
        save(&upload, QStringLiteral("TDWWebUploadForm"));
        TRptDocument grid;
        grid.EMailSubject = QStringLiteral("Ergebnisse Frühjahrslauf");
        grid.EMailText = {QStringLiteral("Hallo,"), QStringLiteral("anbei die Ergebnisse Ihres Vereins."),
                          QStringLiteral("Viele Grüße")};
        const QList<MailListRow> rows = {
            {QStringLiteral("Anna Müller"), QStringLiteral("anna@ol-nord.de"), QStringLiteral("Hamburg OL Nord"),
             QStringLiteral("ergebnis_1.htm"), 12},
            {QStringLiteral("Bernd Groß"), QStringLiteral("bernd@tv-sued.de"), QStringLiteral("München TV Süd"),
             QStringLiteral("ergebnis_2.htm"), 27}};
        TDWEmailDefForm mail(form, rows, grid);
        mail.show();
        save(&mail, QStringLiteral("TDWEmailDefForm"));
        // The sending log is built on the mail dialog; AutoStart is cleared before show, so it
        // opens without starting to send.
        TDWEMailSendForm log(form, mail);
        log.AutoStart = false;
        log.show();
        save(&log, QStringLiteral("TDWEMailSendForm"));
    }
    // Every registered dialog in mode 0. One that cannot be created is skipped; each is destroyed
    // at the end of its pass.
    for (const QString &name : RegisteredDialogs()) {
        std::unique_ptr<QDialog> dialog(CreateRegisteredDialog(name, form, 0));
        if (!dialog)
            continue;
        dialog->show();
        save(dialog.get(), name);
    }
    // The dialogs whose second mode looks different: delete, edit, restore.
    for (const char *name : {"TOLWKAuswaehlenForm", "TPXWKBearbeitenForm", "TOLWKSichernForm"}) {
        // Mode 1 of the three dialogs, saved with the suffix _1.
        std::unique_ptr<QDialog> dialog(CreateRegisteredDialog(QLatin1String(name), form, 1));
        if (!dialog)
            continue;
        dialog->show();
        save(dialog.get(), QLatin1String(name) + QStringLiteral("_1"));
    }
    {
        // The range-selection frame on the demonstration categories.
        Table kat(demoFolder(), QStringLiteral("Kat"));
        kat.open();
        // The frame's list is bound to the Kat table; UpdateCount(true) fills its count before the
        // picture.
        TBerAuswFrame frame;
        frame.fld_Ausw->SetDataSet(&kat);
        frame.UpdateCount(true);
        frame.resize(320, 300);
        frame.show();
        save(&frame, QStringLiteral("TBerAuswFrame"));
    }
    {
        // The dialogs of the entries, on the demonstration tables.
        Table kat(demoFolder(), QStringLiteral("Kat"));
        Table club(demoFolder(), QStringLiteral("Club"));
        Table teiln(demoFolder(), QStringLiteral("Teiln"));
        for (Table *t : {&kat, &club, &teiln})
            t->open();
        // The first category is current when the search dialog opens.
        kat.first();
        {
            TSuchKatForm dialog(form, kat);
            dialog.show();
            save(&dialog, QStringLiteral("TSuchKatForm"));
        }
        // The same search dialog on the short-name index, saved under a name of its own.
        kat.setIndexName(QStringLiteral("KatKurz"));
        {
            TSuchKatForm dialog(form, kat);
            dialog.show();
            save(&dialog, QStringLiteral("TSuchKatForm_Kurz"));
        }
        {
            TMoveKatForm dialog(form, kat);
            // From H55 to H45, chosen by their displayed texts; findText gives −1 for a missing
            // text, which leaves the combo with no choice.
            dialog.fld_Von->setCurrentIndex(dialog.fld_Von->findText(QStringLiteral("H55")));
            dialog.fld_Nach->setCurrentIndex(dialog.fld_Nach->findText(QStringLiteral("H45")));
            dialog.show();
            save(&dialog, QStringLiteral("TMoveKatForm"));
        }
        {
            TBereichKatForm dialog(form, false);
            dialog.show();
            save(&dialog, QStringLiteral("TBereichKatForm"));
        }
        {
            // The club dialogs, on an existing club and its first address.
            Table adress(demoFolder(), QStringLiteral("Adress"));
            adress.open();
            club.first();
            {
                TSuchClubForm dialog(form, club);
                dialog.show();
                save(&dialog, QStringLiteral("TSuchClubForm"));
            }
            {
                TBereichClubForm dialog(form, false);
                dialog.show();
                save(&dialog, QStringLiteral("TBereichClubForm"));
            }
            {
                // The club dialog is opened on the first club with mode 2 and closed with
                // reject().
                TClubForm dialog(form, 2, club, adress);
                dialog.show();
                save(&dialog, QStringLiteral("TClubForm"));
                dialog.reject();
            }
            {
                TAdressForm dialog(form, 2, QStringLiteral("OLG Bergheim"), adress);
                dialog.show();
                save(&dialog, QStringLiteral("TAdressForm"));
                dialog.reject();
            }
        }
        {
            // The lost-card list in the archive, its dialogs and the import window.
            Table silost;
            silost.setTableName(QStringLiteral("SILost"));
            // The lost-card table is in the archive database, not in the competition's folder.
            WKDaten().SetArchiveDatabase(silost);
            silost.open();
            const struct
            {
                int card, day;
                const char *text;
            } lost[] = {{500123, 3, "Im Wald verloren (Jörg Schäfer)"}, {7001, 12, "Gestohlen aus dem Startbeutel"},
                        {2004567, 20, "Beim Zieleinlauf verloren"}};
            // Only an empty list is filled, so an archive that already has entries keeps them.
            if (silost.isEmpty())
                for (const auto &l : lost) {
                    silost.append();
                    silost.setValue(QStringLiteral("SIKartenNr"), l.card);
                    silost.setValue(QStringLiteral("Datum"), DateToDays(QDate(2024, 5, l.day)));
                    silost.setValue(QStringLiteral("Text"), QString::fromUtf8(l.text));
                    silost.post();
                }
            silost.first();
            {
                TSuchSILostForm dialog(form, silost);
                dialog.show();
                save(&dialog, QStringLiteral("TSuchSILostForm"));
            }
            {
                TBereichSILostForm dialog(form);
                dialog.show();
                save(&dialog, QStringLiteral("TBereichSILostForm"));
            }
            // The import window is created and deleted directly, without going through the
            // registry loop.
            QPointer<TOLSILostImportForm> import = TChildFormAllg::Create<TOLSILostImportForm>(form, MainFormUtil());
            save(import, QStringLiteral("TOLSILostImportForm"));
            delete import.data();
        }
        // The participant search by name first, then by category index.
        teiln.setIndexName(QStringLiteral("Name"));
        teiln.first();
        {
            TSuchTeilnForm dialog(form, 1, kat, club, teiln);
            dialog.show();
            save(&dialog, QStringLiteral("TSuchTeilnForm"));
        }
        teiln.setIndexName(QStringLiteral("KatNr"));
        {
            TSuchTeilnForm dialog(form, 1, kat, club, teiln);
            dialog.show();
            save(&dialog, QStringLiteral("TSuchTeilnForm_Kategorie"));
        }
        {
            TBereichPXTeilnForm dialog(form, 1);
            dialog.show();
            save(&dialog, QStringLiteral("TBereichPXTeilnForm"));
            // The second picture shows the dialog after its participant option has been clicked.
            dialog.rb_TypTeilnClick();
            save(&dialog, QStringLiteral("TBereichPXTeilnForm_Teilnehmer"));
        }
        {
            TBereichMeldungTzForm dialog(form, false);
            dialog.show();
            save(&dialog, QStringLiteral("TBereichMeldungTzForm"));
        }
        {
            TBereichAdressForm dialog(form, false);
            dialog.show();
            save(&dialog, QStringLiteral("TBereichAdressForm"));
        }
    }
    {
        // The entries with the archive window docked at their right, and the
        // archive's dialogs.
        AppCfg().Archive = true;
        // Archive is switched on before the entries window opens, and the window then carries an
        // archive window among its children; it is switched off again after the pictures.
        QPointer<TChildFormAllg> entries = CreateChildForm(QStringLiteral("TPXMldTeilnehmerForm"), form, MainFormUtil());
        QPointer<TOLArchivSuchenForm> archive = entries ? entries->findChild<TOLArchivSuchenForm *>() : nullptr;
        if (entries && archive) {
            entries->move(0, 0);
            entries->resize(760, 420);
            // The archive is placed just right of the entries' frame, 620 pixels wide and as tall
            // as the entries.
            archive->setGeometry(entries->frameGeometry().right() + 1, 0, 620, 420);
            // A quick search by name, typed half way.
            if (auto *order = archive->findChild<TDWDBIndexCombobox *>(QStringLiteral("fld_indexname")))
                order->SelectIndex(QStringLiteral("Name"));
            if (auto *search = archive->findChild<QLineEdit *>(QStringLiteral("fld_QuickSearch")))
                search->setText(QStringLiteral("Mo"));
            settle();
            save(archive, QStringLiteral("TOLArchivSuchenForm"));
            settle();
            // Both windows are framed separately and drawn side by side; the part below the
            // shorter one stays blue.
            const QPixmap left = framed(entries, entries->grab()), right = framed(archive, archive->grab());
            QPixmap both(left.width() + right.width(), std::max(left.height(), right.height()));
            both.fill(QColor(58, 110, 165));
            QPainter p(&both);
            p.drawPixmap(0, 0, left);
            p.drawPixmap(left.width(), 0, right);
            p.end();
            writePicture(both, QStringLiteral("TPXMldTeilnehmerForm_Archiv"));
        }
        if (entries)
            entries->close();
        settle();
        AppCfg().Archive = false;

        // An in-memory map from archive categories to competition categories is prepared, and
        // archive categories 31–33 are given the short names H21E, D21E and H45, so the dialog
        // shows matches.
        Table arKat(WKDaten().ArchiveFolder, QStringLiteral("ArKat")), kat(demoFolder(), QStringLiteral("Kat"));
        Table map;
        map.setMemoryTable(ArchiveCatMapDef());
        for (Table *t : {&arKat, &kat, &map})
            t->open();
        PrepareArchiveCatMap(map, arKat, kat, WKCfg().FileName);
        for (const auto &[arKatNr, kurz] : {std::pair{31, "H21E"}, std::pair{32, "D21E"}, std::pair{33, "H45"}}) {
            if (map.locate(QStringLiteral("ArKatNr"), arKatNr)) {
                map.edit();
                map.setValue(QStringLiteral("KatKurz"), QLatin1String(kurz));
                map.post();
            }
        }
        {
            TPXMldAltKatForm dialog(form, map);
            dialog.show();
            save(&dialog, QStringLiteral("TPXMldAltKatForm"));
        }
        Table club(demoFolder(), QStringLiteral("Club")), adress(demoFolder(), QStringLiteral("Adress"));
        Table arClub(WKDaten().ArchiveFolder, QStringLiteral("ArClub"));
        Table arAdress(WKDaten().ArchiveFolder, QStringLiteral("ArAdress"));
        for (Table *t : {&club, &adress, &arClub, &arAdress})
            t->open();
        {
            TOLMldDirClubArchivForm dialog(form, club, adress, arClub, arAdress);
            // The third club in the list is chosen before the picture.
            dialog.fld_Club->setCurrentIndex(2);
            dialog.show();
            save(&dialog, QStringLiteral("TOLMldDirClubArchivForm"));
        }
    }
    {
        // The course dialogs, on the demonstration courses.
        Table bahnen(demoFolder(), QStringLiteral("Bahnen"));
        bahnen.open();
        bahnen.first();
        {
            TSuchBahnForm dialog(form, bahnen);
            dialog.setWindowTitle(MLTranslate(QStringLiteral("Suche Strecke")));
            dialog.show();
            save(&dialog, QStringLiteral("TSuchBahnForm"));
        }
        {
            TBereichPXBahnForm dialog(form, 1);
            dialog.show();
            save(&dialog, QStringLiteral("TBereichPXBahnForm"));
        }
        // The dialog that links a course to categories opens on the second course.
        bahnen.next();
        {
            TPXBAhnZuKatForm dialog(form, 1, bahnen);
            dialog.show();
            save(&dialog, QStringLiteral("TPXBAhnZuKatForm"));
        }
    }
    {
        // The start organisation dialogs, as a drop on channel 2 at 10:00 opens them.
        Table kat(demoFolder(), QStringLiteral("Kat"));
        Table bahnen(demoFolder(), QStringLiteral("Bahnen"));
        kat.open();
        bahnen.open();
        kat.first();
        bahnen.first();
        {
            std::unique_ptr<TPXStlOrgKatForm> dialog(
                TPXStlOrgKatForm::CreateForKat(form, kat, 24, 2, 36000, 1, 0, false, SSMMSS));
            dialog->show();
            save(dialog.get(), QStringLiteral("TPXStlOrgKatForm"));
        }
        {
            std::unique_ptr<TPXStlOrgBahnForm> dialog(
                TPXStlOrgBahnForm::CreateForBahn(form, bahnen, 31, 2, 36000, 1, 0, false, SSMMSS));
            dialog->show();
            save(dialog.get(), QStringLiteral("TPXStlOrgBahnForm"));
        }
    }
    {
        // The draw windows on a competition of their own: drawn with vacancies
        // and clubs separated; then two runners of the first category are
        // moved off their slots and wait in red below the start list.
        QTemporaryDir stlDir;
        // The current folder is kept and restored later. The draw windows open on
        // WKDaten().WKFolder, which points at the temporary competition in between.
        const QString keep = WKDaten().WKFolder;
        addDemoOrganisation(stlDir.path());
        {
            Table club(stlDir.path(), QStringLiteral("Club"));
            club.open();
            const char *clubs[] = {"OLG Nordheim", "SV Talstadt", "TV Bergdorf", "OK Seeufer"};
            for (int nr = 1; nr <= 4; ++nr) {
                club.append();
                WKDaten().InitClubRecord(club);
                club.setValue(QStringLiteral("ClubNr"), nr);
                club.setValue(QStringLiteral("Ort"), QString::fromUtf8(clubs[nr - 1]));
                club.post();
            }
        }
        WKDaten().WKFolder = stlDir.path();
        // A window that throws SilentAbort while opening is reported and returns a null pointer.
        const auto openDrawWindow = [&form](const char *name) {
            QPointer<TChildFormAllg> window;
            try {
                window = CreateChildForm(QLatin1String(name), form, MainFormUtil());
            } catch (const SilentAbort &) {
                QTextStream(stderr) << name << " did not open" << Qt::endl;
            }
            settle(); // at the size it opens with
            return window;
        };
        const auto closeDrawWindow = [](QPointer<TChildFormAllg> &window) {
            // Deleted rather than closed; deleting through a null QPointer does nothing.
            delete window.data(); // its tables are free for the next one
            settle();
        };
        const auto drawAndSave = [&](const char *name) {
            QPointer<TChildFormAllg> window = openDrawWindow(name);
            if (!window)
                return;
            // Any number question during the draw is answered with 1.
            messages.answerNumber(1);
            // Three menu actions are triggered in order, found by object name; a missing one is
            // skipped.
            for (const char *action : {"miStlZeitenAlles", "miStlClubTrennenAlles", "miStlStartNrKat"})
                if (auto *a = window->findChild<QAction *>(QLatin1String(action)))
                    a->trigger();
            settle();
            save(window, QLatin1String(name) + QStringLiteral("_Auslosung"));
            closeDrawWindow(window);
        };
        drawAndSave("TPXStlErstellenForm");
        {
            Table teiln(stlDir.path(), QStringLiteral("Teiln"));
            teiln.open();
            // Runner 2's start moves 300 units off its slot and runner 5 loses its start time, so
            // the window reopened below shows both as waiting.
            for (int id : {2, 5})
                if (teiln.locate(QStringLiteral("IdNr"), id)) {
                    teiln.edit();
                    teiln.setValue(QStringLiteral("Start1"), id == 2 ? teiln.value(QStringLiteral("Start1")).toInt() + 300
                                                                     : int(WKZeitNone));
                    teiln.post();
                }
        }
        if (QPointer<TChildFormAllg> window = openDrawWindow("TPXStlErstellenForm")) {
            save(window, QStringLiteral("TPXStlErstellenForm_Rot"));
            closeDrawWindow(window);
        }
        // Drawn by course, the categories of a course share one start list.
        drawAndSave("TPXStlErstellenBahnForm");
        // The folder is set back and the temporary database released before its folder is removed.
        WKDaten().WKFolder = keep;
        Database::release(stlDir.path());
    }
    {
        // The start organisation windows on a competition of their own.
        QTemporaryDir orgDir;
        const QString keep = WKDaten().WKFolder;
        addDemoOrganisation(orgDir.path());
        WKDaten().WKFolder = orgDir.path();
        for (const char *name : {"TPXStlOrganisationKatForm", "TPXStlOrganisationBahnForm"}) {
            QPointer<TChildFormAllg> window;
            try {
                window = CreateChildForm(QLatin1String(name), form, MainFormUtil());
            } catch (const SilentAbort &) {
                QTextStream(stderr) << name << " did not open" << Qt::endl;
            }
            if (!window)
                continue;
            settle(); // at the size it opens with
            save(window, QLatin1String(name) + QStringLiteral("_Organisation"));
            // The check runs only on the category organisation window; the course window is saved
            // only when it is in report mode.
            if (auto *org = qobject_cast<TPXStlOrganisationKatForm *>(window.data()))
                org->miStlPruefenClick();
            if (window && window->InReportMode())
                save(window, QLatin1String(name) + QStringLiteral("_Pruefen"));
            if (window)
                window->close();
            delete window.data(); // its tables are free for the next one
            settle();
        }
        WKDaten().WKFolder = keep;
        Database::release(orgDir.path());
    }
    {
        // The draw check report of both draw windows on the organisation's
        // competition, drawn by category and by course, with clubs separated
        // and numbers given. The units still unplaced get channels of their
        // own; the category that starts a minute early overlaps its
        // neighbour, and one start number is given twice, so that another
        // goes missing.
        const auto prepare = [](const QString &folder, TDrawUnitKind kind) {
            addDemoOrganisation(folder);
            Table club(folder, QStringLiteral("Club")), kat(folder, QStringLiteral("Kat")),
                bahnen(folder, QStringLiteral("Bahnen"));
            for (Table *t : {&club, &kat, &bahnen})
                t->open();
            const char *const towns[] = {"Musterhausen", "Bergheim", "Köln", "Würzburg"};
            for (int c = 1; c <= 4; ++c) {
                club.append();
                club.setValue(QStringLiteral("ClubNr"), c);
                club.setValue(QStringLiteral("Ort"), QString::fromUtf8(towns[c - 1]));
                club.setValue(QStringLiteral("Abk"), c % 2 ? QStringLiteral("OLG") : QStringLiteral("TSV"));
                club.post();
            }
            const auto organise = [](Table &t, int channel) {
                t.edit();
                t.setValue(QStringLiteral("Startbox1"), channel);
                t.setValue(QStringLiteral("StartZ11"), 0);
                t.setValue(QStringLiteral("StartInt1"), 600);
                t.setValue(QStringLiteral("StartTyp1"), 1);
                t.setValue(QStringLiteral("Vakant"), 1);
                t.post();
            };
            for (int n = 56; n <= 60; ++n)
                if (kat.locate(QStringLiteral("KatNr"), n))
                    organise(kat, n - 45);
            if (bahnen.locate(QStringLiteral("BahnNr"), 12))
                organise(bahnen, 11);
            TSeededDrawRandom random(2024);
            TDrawSettings draw;
            draw.kind = kind;
            draw.random = &random;
            draw.showSepResult = false;
            DrawAll(folder, draw);
            SeparateClubsAll(folder, draw);
            AssignStnoAllKat(folder, draw, 1);
            Table teiln(folder, QStringLiteral("Teiln"));
            teiln.open();
            // Start number 12 becomes 11, so 11 appears twice and 12 not at all.
            if (teiln.locate(QStringLiteral("StartNr"), 12)) {
                teiln.edit();
                teiln.setValue(QStringLiteral("StartNr"), 11);
                teiln.post();
            }
        };
        const QString keep = WKDaten().WKFolder;
        const std::pair<const char *, TDrawUnitKind> windows[] = {{"TPXStlErstellenForm", TDrawUnitKind::Kat},
                                                                  {"TPXStlErstellenBahnForm", TDrawUnitKind::Bahn}};
        for (const auto &[name, kind] : windows) {
            QTemporaryDir drawDir;
            prepare(drawDir.path(), kind);
            WKDaten().WKFolder = drawDir.path();
            QPointer<TChildFormAllg> window;
            try {
                window = CreateChildForm(QLatin1String(name), form, MainFormUtil());
            } catch (const SilentAbort &) {
                QTextStream(stderr) << name << " did not open" << Qt::endl;
            }
            if (window) {
                window->resize(1180, 720);
                settle();
                window->miReportClick();
            }
            if (window && window->InReportMode()) {
                save(window, QLatin1String(name) + QStringLiteral("_Pruefbericht"));
                // The end of the report: the numbers and the numbering mode.
                if (auto *report = window->findChild<TReportGrid *>()) {
                    // Scrolled to the end of the report for the second picture.
                    report->verticalScrollBar()->setValue(report->verticalScrollBar()->maximum());
                    save(window, QLatin1String(name) + QStringLiteral("_Pruefbericht_Ende"));
                }
            }
            if (window)
                window->close();
            delete window.data();
            settle();
            WKDaten().WKFolder = keep;
            Database::release(drawDir.path());
        }
    }
    {
        // On-the-day entry with a few entries in its log.
        QPointer<TChildFormAllg> direkt = CreateChildForm(QStringLiteral("TPXMldDirektForm"), form, MainFormUtil());
        // The entry window's ChildDB is filled field by field, and each runner is posted through
        // miPostClick, which adds it to the log.
        if (auto *entry = direkt ? direkt->findChild<Table *>(QStringLiteral("ChildDB")) : nullptr) {
            const QList<std::tuple<const char *, const char *, bool>> runners = {
                {"Ammann", "Lea", false}, {"Brunner", "Jonas", true}, {"Caviezel", "Nina", false}};
            for (const auto &[name, vorname, male] : runners) {
                entry->setValue(QStringLiteral("Name"), QString::fromUtf8(name));
                entry->setValue(QStringLiteral("Vorname"), QString::fromUtf8(vorname));
                entry->setValue(QStringLiteral("Maennlich"), male);
                entry->setValue(QStringLiteral("KatNr"), male ? 1 : 2);
                entry->setValue(QStringLiteral("ClubNr"), 1);
                direkt->miPostClick();
            }
            save(direkt, QStringLiteral("TPXMldDirektForm_Log"));
        }
        if (direkt)
            direkt->close();
        settle();
    }
    {
        // The start lists on the demonstration competition with start times:
        // the selection dialog in three of its panels, then the lists.
        addDemoStartTimes(demoFolder());
        {
            // The start-list dialog for stage 1, saved after each panel click in turn.
            std::unique_ptr<TBereichPXStartlistenForm> dialog(TBereichPXStartlistenForm::CreateForEtappe(form, 1));
            dialog->show();
            save(dialog.get(), QStringLiteral("TBereichPXStartlistenForm"));
            dialog->rb_TypKatClick();
            save(dialog.get(), QStringLiteral("TBereichPXStartlistenForm_Kategorien"));
            dialog->rb_TypStartZClick();
            save(dialog.get(), QStringLiteral("TBereichPXStartlistenForm_Startzeiten"));
            // NameLayout 2 is set before the participant panel is shown.
            dialog->NameLayout = 2;
            dialog->rb_TypTeilnClick();
            save(dialog.get(), QStringLiteral("TBereichPXStartlistenForm_Teilnehmer"));
        }
        const std::pair<const char *, std::function<void(TBereichPXStartlistenForm &)>> lists[] = {
            {"Kategorien", [](TBereichPXStartlistenForm &d) { d.rb_TypKatClick(); }},
            {"Vereine",
             [](TBereichPXStartlistenForm &d) {
                 d.rb_TypClubClick();
                 d.fld_RptSubIndex->SelectIndex(QStringLiteral("Name"));
             }},
            {"Starter",
             [](TBereichPXStartlistenForm &d) {
                 d.rb_TypStartZClick();
                 // The list for starters ends at 8 minutes.
                 d.fld_StartZBis->SetTime(8 * WKZeitMinute);
             }},
        };
        for (const auto &[suffix, choose] : lists) {
            QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXStlListenForm"), form, MainFormUtil());
            auto *lists = qobject_cast<TPXStlListenForm *>(window.data());
            if (!lists)
                continue;
            // The structured binding is copied into an init-capture, so the hook owns its own copy
            // of the function. It applies the choice, presses OK and reports whether the dialog
            // ended as accepted.
            lists->RunReportChoice = [choose = choose](TBereichPXStartlistenForm &d) {
                choose(d);
                d.btn_OKClick();
                return d.result() == QDialog::Accepted;
            };
            window->miReportClick();
            if (window && window->InReportMode())
                save(window, QStringLiteral("TPXStlListenForm_") + QLatin1String(suffix));
            if (window)
                window->close();
            settle();
        }
    }
    // Every registered work window in turn, opened, saved, asked for a report and closed; the four
    // named here are skipped.
    for (const QString &name : RegisteredChildForms()) {
        // Photographed below: the card readout with cards read and its card
        // log report, the live windows with their data.
        if (name == QLatin1String("TPXZielSIKartenLesenForm") || name == QLatin1String("TPXZielSpeakerForm")
            || name == QLatin1String("TPXZielPrewarnForm") || name == QLatin1String("TOLZielSIStationenAuslesenForm"))
            continue;
        QPointer<TChildFormAllg> window;
        try {
            window = CreateChildForm(name, form, MainFormUtil());
        } catch (const SilentAbort &) {
            // A window that asks first and was told no (the course organisation
            // while the reserve category has no course).
        }
        if (!window)
            continue;
        save(window, name);
        if (auto *import = qobject_cast<TTeilnImportForm *>(window.data())) {
            prepareImport(import);
            if (name == QLatin1String("TPXMldImportForm")) {
                // The file names a category the competition lacks: the question
                // before the import, over its window; "Ja" imports the rest.
                messages.onShow = [window, name](const MessageBoxRequest &r) {
                    if (r.text.contains(QStringLiteral("fehlen im Wettkampf")))
                        saveBoxOver(window, r, name + QStringLiteral("_FehlendeKategorien"));
                };
                // The queued Yes answers that question, so the import goes on.
                messages.answer(ModalResult::Yes);
            }
        }
        // The results window's lists have their own pictures, each from its menu item.
        if (name == QLatin1String("TPXZielErgForm") || name == QLatin1String("TPXZielReportsForm")) {
            window->close();
            settle();
            continue;
        }
        // A report that first asks what to cover: its choice as it opens, then OK.
        answeringDialog([] {
            if (auto *choice = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                choice->accept();
            }
        }, [&] { window->miReportClick(); });
        // Hooks and queued answers are cleared after each window, so they cannot answer a box of a
        // later window.
        messages.onShow = nullptr;
        messages.answers.clear();
        if (window && window->InReportMode())
            save(window, name + QStringLiteral("_Bericht"));
        if (window)
            window->close();
        settle();
    }
    saveResultPictures(form);
    saveLivePictures(form);
    saveFinishReportPictures(form);


    {
        // The time evaluation on a runner with a control missing and an extra
        // punch; its chip panel browsed to a card of another runner (red); the
        // manual entry with a time taken off again ("*** Zeit gelöscht:").
        const QString db = demoFolder();
        {
            // Runner 2 punched every control of the long course but the third, and a control not on it.
            Table posten(db, QStringLiteral("BahnPosten")), teilnZeit(db, QStringLiteral("TeilnZeit"));
            posten.setIndexName(QStringLiteral("PNr"));
            for (Table *t : {&posten, &teilnZeit})
                t->open();
            posten.setFilter({FilterCondition{QStringLiteral("BahnNr"), 1}});
            // Runner 2's punch record is deleted and built again from scratch.
            if (teilnZeit.locate(QStringLiteral("TeilnIdNr"), 2))
                teilnZeit.deleteRecord();
            {
                teilnZeit.append();
                teilnZeit.setValue(QStringLiteral("TeilnIdNr"), 2);
                int pair = 0, k = 0;
                TWKZeit t = 10 * 36000 + 1200;
                // Every control of course 1 in PNr order except the third (k = 2), which still
                // advances the clock. The cap of 49 pairs leaves room for the extra code.
                for (posten.first(); !posten.eof() && pair < 49; posten.next(), ++k) {
                    t += 900 + 60 * (k % 5);
                    if (k == 2)
                        continue;
                    ++pair;
                    teilnZeit.setValue(QStringLiteral("CodeNr%1").arg(pair), posten.value(QStringLiteral("CodeNr")));
                    teilnZeit.setValue(QStringLiteral("Zeit%1").arg(pair), t);
                }
                ++pair;
                teilnZeit.setValue(QStringLiteral("CodeNr%1").arg(pair), 200);
                teilnZeit.setValue(QStringLiteral("Zeit%1").arg(pair), 10 * 36000 + 4000);
                // The pairs left up to 50 are cleared with code −1.
                for (int i = pair + 1; i <= 50; ++i)
                    teilnZeit.setValue(QStringLiteral("CodeNr%1").arg(i), -1);
                teilnZeit.post();
            }
        }
        // Moves the window's ChildDBGrid to a row, if the grid exists, then settles.
        const auto gridTo = [](QWidget *window, int row) {
            if (auto *grid = window->findChild<TDWDBGrid *>(QStringLiteral("ChildDBGrid")))
                grid->setCurrentIndex(grid->model()->index(row, 0));
            settle();
        };
        QPointer<TChildFormAllg> eval = CreateChildForm(QStringLiteral("TPXZielZeitenAuswertenForm"), form, MainFormUtil());
        if (eval) {
            gridTo(eval, 1);
            // The end of the list: the control without time and the extra punch.
            if (auto *list = eval->findChild<QListView *>(QStringLiteral("fld_TeilnZeiten")))
                list->scrollToBottom();
            save(eval, QStringLiteral("TPXZielZeitenAuswertenForm_Zeiten"));
            // The split report over every participant: codes above times, "*" and "-----".
            if (auto *evaluation = qobject_cast<TPXZielZeitenAuswertenForm *>(eval.data())) {
                answeringDialog([] {
                    if (auto *d = qobject_cast<TBereichPXZielProtForm *>(QApplication::activeModalWidget()))
                        d->btn_OKClick();
                }, [&] { evaluation->miZwischenzeitenClick(); });
                if (eval && eval->InReportMode())
                    save(eval, QStringLiteral("TPXZielZeitenAuswertenForm_Zwischenzeiten"));
            }
            eval->close();
            settle();
        }
        {
            // A card stored for runner 5; the chip panel shows it while runner 6 is chosen.
            TDBSITeilnSatz card(5, SSMMSS, DaysToDate(WKCfg().StZTDate[1]), WKCfg().StZT[1], false);
            card.CardNumber = 500105;
            card.ReadTime = QDateTimeToValue(QDateTime(DaysToDate(WKCfg().StZTDate[1]), QTime(11, 4, 30)));
            TWKZeit t = WKCfg().StZT[1] + 600;
            // Codes 41, 47, 53 and 99, each 1500 units after the one before, starting 600 units
            // after the start time.
            for (int code : {41, 47, 53, 99})
                card.Punches.Add(quint16(code), t += 1500);
            Table si(db, QStringLiteral("SITeiln"));
            si.open();
            card.SaveToTable(si);
        }
        QPointer<TChildFormAllg> chip =
            CreateChildForm(QStringLiteral("TPXZielZeitenAuswertenSIForm"), form, MainFormUtil());
        if (chip) {
            gridTo(chip, 5);
            if (auto *next = chip->findChild<QToolButton *>(QStringLiteral("nav_SITeilnNext")))
                next->click();
            save(chip, QStringLiteral("TPXZielZeitenAuswertenSIForm_Chip"));
            chip->close();
            settle();
        }
        {
            Table teiln(db, QStringLiteral("Teiln"));
            teiln.open();
            if (teiln.locate(QStringLiteral("IdNr"), 1)) {
                teiln.edit();
                // Runner 1 starts at 10 * 36000, the base of the entered times below.
                teiln.setValue(QStringLiteral("Start1"), 10 * 36000);
                teiln.post();
            }
        }
        QPointer<TPXZielEingabeForm> entry =
            qobject_cast<TPXZielEingabeForm *>(CreateChildForm(QStringLiteral("TPXZielEingabeForm"), form, MainFormUtil()));
        if (entry) {
            auto *code = entry->findChild<QLineEdit *>(QStringLiteral("fld_CodeNr"));
            auto *startNr = entry->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
            auto *ziel = entry->findChild<TDWWKZeitEdit *>(QStringLiteral("fld_Ziel"));
            if (code && startNr && ziel) {
                // The first two controls of the long course, the second taken off again, a code off the course.
                for (const auto &[c, minutes] : {std::pair{52, 21}, std::pair{59, 28}, std::pair{59, -1}, std::pair{200, 30}}) {
                    code->setText(QString::number(c));
                    startNr->setText(QStringLiteral("101"));
                    ziel->SetTime(minutes < 0 ? WKZeitNone : 10 * 36000 + minutes * 600 + 50);
                    entry->SaveEntry();
                }
                // Code 99 is left typed but not saved, for the picture.
                code->setText(QStringLiteral("99"));
            }
            save(entry, QStringLiteral("TPXZielEingabeForm_Log"));
            entry->close();
            settle();
        }
    }

    {
        // The card readout with a few cards read: one with a control missing,
        // one reported lost; then the card log they were written to.
        QPointer<TPXZielSIKartenLesenForm> readout =
            qobject_cast<TPXZielSIKartenLesenForm *>(CreateChildForm(QStringLiteral("TPXZielSIKartenLesenForm"), form,
                                                                     MainFormUtil()));
        if (readout) {
            feedDemoCards(*readout);
            save(readout, QStringLiteral("TPXZielSIKartenLesenForm"));
            {
                // A card nobody owns: the question stands over the readout, not
                // over the main window (no start number given, no reserve place).
                messages.onShow = [&readout, shot = false](const MessageBoxRequest &r) mutable {
                    if (!shot)
                        saveBoxOver(readout, r, QStringLiteral("TPXZielSIKartenLesenForm_Frage"));
                    shot = true;
                };
                messages.answer(ModalResult::No);
                // The owner's start number is asked in a dialog of its own: none given.
                QTimer noOwner;
                noOwner.setInterval(50);
                QObject::connect(&noOwner, &QTimer::timeout, [] {
                    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        d->reject();
                });
                noOwner.start();
                if (auto *driver = readout->findChild<TSIV3LeseTreiber *>()) {
                    auto card = std::make_unique<TControlCard>();
                    card->CardType = 6;
                    card->CardNumber = 7654321;
                    card->Valid = true;
                    card->StartPunch = card->ClearPunch = card->CheckPunch = card->LastPunch = card->FinishPunch =
                        TSIPunch{0, -1, WKZeitNone};
                    driver->CardList.Add(std::move(card));
                    emit driver->WM_SIDATA();
                    for (int i = 0; i < 10; ++i) {
                        settle();
                        QThread::msleep(30);
                    }
                }
                noOwner.stop();
                messages.onShow = nullptr;
                messages.answers.clear();
            }
            readout->ShowLogReport(WKDaten().GetSILogFileName(0, 0));
            save(readout, QStringLiteral("TPXZielSIKartenLesenForm_Bericht"));
            // A station's memory entered: two runners' cards again, an unknown
            // card on a reserve place, a card stored unreadable.
            readout->miReportEndeClick();
            readout->BeginStationEntry();
            TStationCards stored;
            stored.BoardNumber = QStringLiteral("204711");
            stored.ModeText = QStringLiteral("SI-Karten lesen");
            stored.CodeNumber = QStringLiteral("10");
            Table teiln(demoFolder(), QStringLiteral("Teiln"));
            teiln.open();
            // Cards of runners 1 and 2, then number 777000 for id 0 and 777001 for id −1; the −1
            // card is marked invalid. Finish times are 11 h + id minutes, in seconds ×10.
            for (int id : {1, 2, 0, -1}) {
                TControlCard card;
                card.CardType = 6;
                card.Valid = id >= 0;
                card.CardNumber = id > 0 && teiln.locate(QStringLiteral("IdNr"), id)
                                      ? teiln.value(QStringLiteral("SIKartenNr1")).toInt()
                                      : 777000 - id;
                card.StartPunch = card.ClearPunch = card.CheckPunch = card.LastPunch = TSIPunch{0, -1, WKZeitNone};
                card.FinishPunch = TSIPunch{0, 0, (11 * 3600 + 60 * id) * 10};
                stored.Cards << card;
            }
            teiln.close();
            readout->EnterStationCards(stored);
            save(readout, QStringLiteral("TPXZielSIKartenLesenForm_Stationsspeicher"));
            readout->EndStationEntry();
            // Its labels are in the picture; closing would ask to print them with a dialog nobody answers.
            readout->ClearQuickQueue();
            readout->close();
            settle();
        }
    }

    {
        // The station memory dialog after a read: a readout station with five
        // cards, one of them unreadable, on the simulator's line.
        SIStationSimulator station;
        SerialPort line;
        // The saved port is pointed at the simulator's device, and the original device is written
        // back at the end.
        line.LoadPortSettings();
        const QString device = line.Settings.Device;
        line.Settings.Device = station.devicePath();
        line.SavePortSettings();
        SIStationSimulator::SystemData data;
        data.serialNumber = 204711;
        station.setSystemData(data);
        QList<QByteArray> memory;
        for (int i = 0; i < 5; ++i) {
            QByteArray image = SIStationSimulator::card5Image(20301 + i, 101 + i, 36000 + i * 60, 39000 + i * 60, -1,
                                                              {{31, 37000 + i * 60}});
            // One byte of the third image is changed, so that card reads back as unreadable.
            if (i == 2)
                image[24] = 'X';
            memory << image;
        }
        station.setBackupMemory(memory);
        QPointer<TOLZielSIStationenAuslesenForm> dialog = TOLZielSIStationenAuslesenForm::Open(form, nullptr);
        dialog->btn_PostenLesenClick();
        // Waits up to 15 seconds while the dialog is busy, handling events in 50 ms slices.
        QDeadlineTimer patience(15000);
        while (dialog->Busy() && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        save(dialog, QStringLiteral("TOLZielSIStationenAuslesenForm"));
        delete dialog.data(); // closing would ask about the cards not saved
        settle();
        line.Settings.Device = device;
        line.SavePortSettings();
    }

    {
        // The categories report behind the publish, interface and layout dialogs.
        QPrinter printer;
        // A PDF printer in the scratch home takes the reports, so nothing goes to a real printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(home.path()).filePath(QStringLiteral("snapshot.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        SetReportPrinter(&printer);
        QPointer<TChildFormAllg> window = CreateChildForm(QStringLiteral("TPXMldKategorienForm"), form, MainFormUtil());
        if (window) {
            answeringDialog([] {
                if (auto *choice = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    choice->accept();
            }, [&] { window->miReportClick(); });
        }
        if (window && window->InReportMode()) {
            TReportGrid &grid = *window->Reports().CurrentGrid;
            // The report's output files point into home's Listen folder, so the publish and
            // interface dialogs show filled paths.
            const QString out = QDir(home.path()).filePath(QStringLiteral("Listen/kategorien"));
            grid.HTMLFile = out + QStringLiteral(".html");
            grid.TextFile = out + QStringLiteral(".txt");
            grid.CSVFile = out + QStringLiteral(".csv");
            grid.SSDFile = out + QStringLiteral(".ssd");
            grid.HTMLSeparatePages = true;
            {
                TPublishReportForm dialog(window, grid);
                dialog.show();
                save(&dialog, QStringLiteral("TPublishReportForm"));
            }
            {
                TInterfaceReportForm dialog(window, false, grid);
                dialog.show();
                save(&dialog, QStringLiteral("TInterfaceReportForm"));
                dialog.rb_SSD->click();
                save(&dialog, QStringLiteral("TInterfaceReportForm_SSD"));
            }
            grid.Title = window->windowTitle();
            // The layout is saved to its file with the window's title, so the editor below opens
            // it.
            grid.SaveLayout(grid.LayoutFileName);
            {
                TReportEditorHost editor(form, grid.LayoutFileName);
                editor.show();
                TReportEditorForm &e = *editor.Editor();
                e.SetCurrent(1, 1);
                e.grLine1->Selection().Click(2, true, false);
                e.grLine1->Selection().Click(3, true, false);
                save(&editor, QStringLiteral("TReportEditorForm"));
                e.grLine1->SetDWAllowMultiColSelection(true);
                e.SetCurrent(1, 1);
                save(&editor, QStringLiteral("TReportEditorForm_Spalte"));
                // If no column is current, column 0 is used for the text dialog.
                const int current = e.CurrentColumn();
                const TRptLabel &label = e.Line(1).Label(current < 0 ? 0 : current);
                TLayoutTextDialog text(&editor, e.Line(1).Columns[current < 0 ? 0 : current].caption, label.GetTitle());
                text.show();
                save(&text, QStringLiteral("TLayoutTextDialog"));
                e.SetCurrent(1, 1);
                e.miDeleteColumnClick();
                TDWReportColSelectForm choice(&editor, e.Line(1).List());
                choice.show();
                save(&choice, QStringLiteral("TDWReportColSelectForm"));
                choice.close();
                // Tall lines in a low editor, scrolled down: the left ruler
                // goes down with the lines.
                RptFont tall = e.Layout().DefaultFont;
                tall.size = 48;
                e.SetDefaultFont(tall);
                // With 48-point lines in a 320-pixel editor, the scroller has range, and scrolling
                // to its end shows the ruler following the lines.
                editor.resize(editor.width(), 320);
                settle();
                QScrollBar *down = e.DWLAyoutScroller1->verticalScrollBar();
                down->setValue(down->maximum());
                save(&editor, QStringLiteral("TReportEditorForm_Unten"));
                // The editor's layout is marked unmodified before the editor goes out of scope.
                e.SetModified(false);
            }
            window->miReportEndeClick();
        }
        if (window)
            window->close();
        settle();
        SetReportPrinter(nullptr);
    }
    {
        // The demo work window is placed at 40,120 so that it shows over the main window; the
        // Window menu is then saved while it is open.
        QPointer<TDemoKatForm> window = TChildFormAllg::Create<TDemoKatForm>(form, MainFormUtil());
        window->move(40, 120);
        save(window, QStringLiteral("TChildForm"));
        saveWithMenu(form, form->miFensterMenue, QStringLiteral("TPXMainForm_miFensterMenue"));
        window->miReportClick();
        if (window && window->InReportMode())
            save(window, QStringLiteral("TChildForm_Bericht"));
        if (window) {
            window->miReportEndeClick();
            window->close();
        }
        settle();
    }
    saveFinishJournalPictures(form);
    saveFinishDevicePictures(form);

    // The main window is deleted, then the opener, competition data and message service are
    // released.
    delete form.data();
    SetWKOpener({});
    FreeWKDaten();
    MessageService::install(nullptr);
    // Counts the PNG files present, which can include files from earlier runs in the same folder,
    // so files may be more than saved.
    const int files = int(QDir(outDir).entryList({QStringLiteral("*.png")}, QDir::Files).size());
    QTextStream(stdout) << saved << " pictures, " << files << " files in " << outDir << Qt::endl;
    // 0 only if at least one picture was saved and no name came twice.
    return saved > 0 && twice.isEmpty() ? 0 : 1;
}

#include "WindowSnapshots.moc"
