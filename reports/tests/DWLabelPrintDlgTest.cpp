/*
 * Tests the label print dialog and the layout definition dialog against a temporary program folder
 * whose "Layout" folder holds small .lmf files that the fixture writes. Each test builds
 * LabelDialogFixture first, which points AppCfg().LayoutDir at that folder and installs an A4
 * portrait PDF printer with zero margins as the report printer. Each test then builds
 * ScriptedMessages to collect the message boxes, and then the dialog. The tests drive the dialogs
 * through list selection, button handlers and the ExecDefDialog hook. They check the listed names,
 * the shown sheet and label sizes, the messages, the dialog result and the bytes written back to
 * the layout file.
 */
#include "core/AppCfg.h"
#include "controls/DWEdit.h"
#include "core/MLTranslator.h"
#include "core/tests/PrintQt.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/LayoutDefDlg.h"
#include "reports/Printers.h"
#include "testing/TestSupport.h"

#include "core/tests/KeptSettings.h"
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A program folder with a "Layout" folder and a PDF printer on A4.
struct LabelDialogFixture
{
    KeptSettings kept; // first: the dialogs go before the settings they use
    LabelDialogFixture()
    {
        // The folder is created even when a test writes no layout, so EmptyLayoutFolder sees an
        // existing, empty folder and lists zero entries.
        QDir(home.path()).mkpath("Layout");
        // The dialog lists this folder, so every layout written through layout() below lands where
        // the dialog looks.
        AppCfg().LayoutDir = home.file("Layout");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.file("x.pdf"));
        // A4 with zero margins makes the whole 210 x 297 mm the sheet, which the tests read back
        // in fld_Blatt; 4 rows by 2 columns then give 210 / 2 = 105 by 297 / 4 = 74.25, shown as
        // "105 x 74".
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // The dialog shows this printer in fld_Drucker as "PDF-Datei".
        SetReportPrinter(&printer);
    }
    // The destructor body runs before the members are destroyed, so the report printer is cleared
    // while the printer member still exists.
    ~LabelDialogFixture() { SetReportPrinter(nullptr); }
    // Writes a minimal V98 layout in Latin-1 with CRLF line ends and one field line, and returns
    // its full path; rows and columns default to 8 x 3.
    QString layout(const QString &file, const QString &name, int rows = 8, int cols = 3)
    {
        const QString path = home.file("Layout/" + file);
        writeFileBytes(path, QString("[General]\r\nName=%1\r\nVer=V98\r\nRows=%2\r\nCols=%3\r\n"
                                     "[FieldList]\r\nField0=Name,\"\",1,5,10,60,0,\r\n")
                                 .arg(name)
                                 .arg(rows)
                                 .arg(cols)
                                 .toLatin1());
        return path;
    }
    QStringList listed(const TDWLabelPrintDialog &dlg)
    {
        QStringList names;
        for (int i = 0; i < dlg.lst_Layouts->count(); ++i)
            names << dlg.lst_Layouts->item(i)->text();
        return names;
    }
    // Gives -1 for a name that is not listed, so choose() with an unknown name sets the current
    // row to -1.
    int rowOf(const TDWLabelPrintDialog &dlg, const QString &name)
    {
        for (int i = 0; i < dlg.lst_Layouts->count(); ++i)
            if (dlg.lst_Layouts->item(i)->text() == name)
                return i;
        return -1;
    }
    // Changing the current row is how these tests make the dialog load a layout, in the same way a
    // click in the list would.
    void choose(TDWLabelPrintDialog &dlg, const QString &name)
    {
        dlg.lst_Layouts->setCurrentRow(rowOf(dlg, name));
    }

    TempHome home;
    QPrinter printer{QPrinter::HighResolution};
};

// With an empty folder the list is empty, the settings group stays hidden, and OK refuses with one
// message and leaves the result at 0.
TEST(LabelPrintDialog, EmptyLayoutFolder)
{
    LabelDialogFixture f;
    ScriptedMessages messages;
    TDWLabelPrintDialog dlg(nullptr, QString());
    EXPECT_EQ(dlg.windowTitle(), MLTranslate("Etiketten drucken"));
    EXPECT_EQ(dlg.lst_Layouts->count(), 0);
    EXPECT_TRUE(dlg.grp_Einstellungen->isHidden());
    dlg.btn_OKClick();
    EXPECT_EQ(messages.texts(), QStringList({"Bitte wählen Sie ein existierendes Layout aus der Liste."}));
    EXPECT_EQ(dlg.result(), 0);
}

TEST(LabelPrintDialog, ListsLayoutsByNameAndSelectsTheCurrentOne)
{
    LabelDialogFixture f;
    f.layout("z.lmf", "adressen");
    const QString start = f.layout("a.lmf", "Startnummern", 4, 2);
    f.layout("m.lmf", "Adressen");
    // A .lmf file without a Name line is still listed, under its file name.
    writeFileBytes(f.home.file("Layout/ohne.lmf"), "[General]\r\nRows=1\r\n");
    // A file that does not end in .lmf is not listed, even though it carries a Name, which leaves
    // four entries.
    writeFileBytes(f.home.file("Layout/keins.txt"), "[General]\r\nName=Kein Layout\r\n");

    ScriptedMessages messages;
    TDWLabelPrintDialog dlg(nullptr, start);
    const QStringList names = f.listed(dlg);
    ASSERT_EQ(names.size(), 4);
    // "adressen" and "Adressen" differ only in case and sort next to each other in either order,
    // so only their lower-cased join is checked.
    EXPECT_EQ(names.mid(0, 2).join(',').toLower(), "adressen,adressen");
    EXPECT_EQ(names.mid(2), QStringList({"ohne.lmf", "Startnummern"}));
    EXPECT_EQ(dlg.lst_Layouts->currentRow(), f.rowOf(dlg, "Startnummern"));
    EXPECT_FALSE(dlg.grp_Einstellungen->isHidden());
    EXPECT_EQ(dlg.fld_Datei->text(), "a.lmf");
    EXPECT_EQ(dlg.fld_Drucker->text(), "PDF-Datei");
    // Portrait, followed by rows x columns of the chosen layout: 4 x 2.
    EXPECT_EQ(dlg.fld_Format->text(), MLTranslate("Hoch") + "  4 x 2");
    EXPECT_EQ(dlg.fld_Blatt->text(), "210 x 297 " + MLTranslate("mm_Millimeter"));
    EXPECT_EQ(dlg.fld_Etikett->text(), "105 x 74 " + MLTranslate("mm_Millimeter"));

    // OK writes the layout back and names it.
    dlg.SetupMode();
    EXPECT_TRUE(dlg.btn_Drucken->isHidden());
    EXPECT_FALSE(dlg.btn_OK->isHidden());
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.result(), 1);
    // Compared in lower case, so only the file, not the case of its path, has to match.
    EXPECT_EQ(dlg.LayoutFile.toLower(), start.toLower());
    // The field line comes back in the same V98 form in which the fixture wrote it.
    EXPECT_TRUE(readFileBytes(start).contains("Field0=Name,\"\",1,5,10,60,0,\r\n"));
}

TEST(LabelPrintDialog, CurrentLayoutOutsideTheFolderSelectsNothing)
{
    LabelDialogFixture f;
    ScriptedMessages messages;
    f.layout("a.lmf", "Startnummern");
    // The outside file has the same Name as a listed layout, yet nothing is selected, so the
    // current layout is matched by its file and not by its name.
    writeFileBytes(f.home.file("anders.lmf"), "[General]\r\nName=Startnummern\r\n");
    TDWLabelPrintDialog dlg(nullptr, f.home.file("anders.lmf"));
    EXPECT_EQ(dlg.lst_Layouts->currentRow(), -1);
    EXPECT_TRUE(dlg.grp_Einstellungen->isHidden());
}

TEST(LabelPrintDialog, VanishedAndRefusedLayouts)
{
    LabelDialogFixture f;
    ScriptedMessages messages;
    const QString gone = f.layout("weg.lmf", "Weg");
    f.layout("null.lmf", "Ohne Reihen", 0, 3);
    f.layout("gut.lmf", "Gut");
    TDWLabelPrintDialog dlg(nullptr, QString());

    f.choose(dlg, "Gut");
    EXPECT_FALSE(dlg.grp_Einstellungen->isHidden());

    // The file is removed after the list was filled; choosing it afterwards clears the selection
    // and hides the settings without any message.
    QFile::remove(gone);
    f.choose(dlg, "Weg");
    EXPECT_EQ(dlg.lst_Layouts->currentRow(), -1);
    EXPECT_TRUE(dlg.grp_Einstellungen->isHidden());
    EXPECT_TRUE(messages.texts().isEmpty());

    // A sheet without rows has no label to print on: said, and not chosen.
    f.choose(dlg, "Ohne Reihen");
    // A layout with 0 rows fails to load and says so once.
    EXPECT_EQ(messages.texts(), QStringList({"Das Layout konnte nicht geladen werden."}));
    EXPECT_EQ(dlg.lst_Layouts->currentRow(), -1);
    EXPECT_TRUE(dlg.grp_Einstellungen->isHidden());
    dlg.btn_OKClick();
    EXPECT_EQ(messages.texts().last(), "Bitte wählen Sie ein existierendes Layout aus der Liste.");
    EXPECT_EQ(dlg.result(), 0);
}

TEST(LabelPrintDialog, CancelledSettingsAreReadBackFromTheFile)
{
    LabelDialogFixture f;
    ScriptedMessages messages;
    const QString file = f.layout("a.lmf", "Adressen", 8, 3);
    TDWLabelPrintDialog dlg(nullptr, file);
    // ExecDefDialog runs in place of the modal definition dialog and returns its result; here the
    // rows are changed to 4 and the dialog is then cancelled.
    dlg.ExecDefDialog = [](TLayoutDefDialog &d) {
        d.fld_Reihen->setText("4");
        d.NumberFieldExit(d.fld_Reihen);
        // With 4 rows and 3 columns on A4: 210 / 3 = 70 and 297 / 4 = 74.25, shown as "70 x 74".
        EXPECT_EQ(d.fld_Etikett->text(), "70 x 74 " + MLTranslate("mm_Millimeter"));
        d.reject();
        return d.result();
    };
    dlg.btn_AendernClick();
    // After the cancel the layout again has the 8 rows from the file, and the format line agrees.
    EXPECT_EQ(dlg.Layout().Rows, 8);
    EXPECT_EQ(dlg.fld_Format->text(), MLTranslate("Hoch") + "  8 x 3");
}

TEST(LabelPrintDialog, ConfirmedOldVersionWritesOldFieldLines)
{
    LabelDialogFixture f;
    ScriptedMessages messages;
    const QString file = f.layout("a.lmf", "Adressen", 8, 3);
    TDWLabelPrintDialog dlg(nullptr, file);
    dlg.ExecDefDialog = [](TLayoutDefDialog &d) {
        // Index 1 of the version box stands for the file's V98; index 0 chooses the older form
        // that is written on save.
        EXPECT_EQ(d.cmb_Version->currentIndex(), 1);
        d.cmb_Version->setCurrentIndex(0);
        d.fld_Name->setText("Alte Adressen");
        d.fld_Spalten->setText("2");
        d.btn_OKClick();
        return d.result();
    };
    dlg.btn_AendernClick();
    // The confirmed change to 2 columns shows at once in the print dialog, and OK then saves the
    // layout.
    EXPECT_EQ(dlg.fld_Format->text(), MLTranslate("Hoch") + "  8 x 2");
    dlg.btn_OKClick();
    const QByteArray bytes = readFileBytes(file);
    // The header is written with Ver=V97 and the new name and column count.
    EXPECT_TRUE(bytes.contains("Name=Alte Adressen\r\nVer=V97\r\nRows=8\r\nCols=2\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Field0=\"Name\",5,10,60,0,1,0,0\r\n")) << bytes.toStdString();
}

TEST(LayoutDefDialog, ShowsAndChecksTheSheetSettings)
{
    LabelDialogFixture f;
    ScriptedMessages messages;
    // The definition dialog edits this layout object in place, so later checks read
    // layout.Orientation, LR, Rows and Cols directly.
    TLabelLayout layout(f.layout("a.lmf", "Adressen", 8, 3));
    TLayoutDefDialog dlg(nullptr, layout);
    EXPECT_EQ(dlg.windowTitle(), MLTranslate("Etiketten-Einstellungen"));
    EXPECT_EQ(dlg.fld_Name->text(), "Adressen");
    EXPECT_EQ(dlg.fld_Reihen->text(), "8");
    EXPECT_EQ(dlg.fld_ORand->text(), "0");
    EXPECT_EQ(dlg.fld_Schrift->text(), layout.DefaultFont.name + ", " + QString::number(layout.DefaultFont.size) + " "
                                           + MLTranslate("Pt"));
    EXPECT_EQ(dlg.fld_Blatt->text(), "210 x 297 " + MLTranslate("mm_Millimeter"));

    // Landscape shows the landscape sheet at once.
    dlg.cmb_Format->setCurrentIndex(1);
    // Choosing landscape sets Orientation to 1 and flips the sheet to 297 x 210; the label becomes
    // 297 / 3 = 99 by 210 / 8 = 26.25, shown as "99 x 26".
    EXPECT_EQ(layout.Orientation, 1);
    EXPECT_EQ(dlg.fld_Blatt->text(), "297 x 210 " + MLTranslate("mm_Millimeter"));
    EXPECT_EQ(dlg.fld_Etikett->text(), "99 x 26 " + MLTranslate("mm_Millimeter"));

    // A margin goes into the layout when the field is left.
    dlg.fld_LRand->setText("10");
    dlg.NumberFieldExit(dlg.fld_LRand);
    // After LR becomes 10, the shown sheet width drops from 297 to 287.
    EXPECT_EQ(layout.LR, 10);
    EXPECT_EQ(dlg.fld_Blatt->text(), "287 x 210 " + MLTranslate("mm_Millimeter"));

    // Each case breaks one field and expects OK to refuse with exactly that message and result 0;
    // the field is then set back, so the next case starts from valid input.
    struct Case { QLineEdit *field; QString text; QString error; };
    const std::vector<Case> cases = {
        {dlg.fld_Name, "  ", "unvollstaendige Eingabe: Name"},
        {dlg.fld_Reihen, "", "unvollstaendige Eingabe: Reihen"},
        {dlg.fld_URand, "", "unvollstaendige Eingabe: Rand unten"},
        {dlg.fld_Reihen, "0", "Wert nicht im erlaubten Bereich"},
        {dlg.fld_Spalten, "0", "Wert nicht im erlaubten Bereich"},
    };
    for (const Case &c : cases) {
        const QString before = c.field->text();
        // Cleared so that texts() holds only the message of this case.
        messages.shown.clear();
        c.field->setText(c.text);
        dlg.btn_OKClick();
        EXPECT_EQ(messages.texts(), QStringList({c.error})) << c.field->objectName().toStdString();
        EXPECT_EQ(dlg.result(), 0);
        c.field->setText(before);
    }
    // The refused zero never reached the layout.
    EXPECT_EQ(layout.Rows, 8);
    EXPECT_EQ(layout.Cols, 3);
    // With every field restored OK accepts, and Ver stays V98 because the version box was not
    // touched.
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(layout.Ver, "V98");
}

} // namespace
