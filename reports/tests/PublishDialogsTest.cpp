/*
 * Tests two dialogs and the helpers they use. The publish dialog chooses HTML or text output, and
 * the interface dialog chooses delimited, fixed-width or XML export. Both check the output file
 * name and store the choices only on a valid OK. Each format keeps its own stored file name in the
 * document, and switching format shows that name. The interface dialog also writes its delimiter
 * choices into the program settings. A fixture frees the settings before and after each test, so
 * each test reads them fresh from its temporary home.
 */
#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "platform/IniFile.h"
#include "reports/InterfaceReport.h"
#include "reports/PublishReport.h"
#include "reports/RptDocument.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// A fresh program folder and settings, with a folder "out" to write into.
struct DialogFixture
{
    DialogFixture()
    {
        // Drops settings that an earlier test may still hold in memory.
        FreeAppCfg();
        QDir(home.path()).mkpath("out");
        // Each format gets a different stored file, so a test can tell which name a dialog shows.
        doc.HTMLFile = home.file("out/liste.html");
        doc.TextFile = home.file("out/liste.txt");
        doc.CSVFile = home.file("out/liste.csv");
        doc.SSDFile = home.file("out/liste.ssd");
        doc.XMLFile = home.file("out/liste.xml");
    }
    ~DialogFixture() { FreeAppCfg(); }
    TempHome home;
    ScriptedMessages messages;
    TRptDocument doc;
};

} // namespace

TEST(OutputFileName, FolderMustExist)
{
    TempHome home;
    QDir(home.path()).mkpath("da");
    const struct
    {
        QString name, error;
    } cases[] = {
        {"", "unvollstaendige Eingabe: Datei"},
        {"   ", "unvollstaendige Eingabe: Datei"},
        {"liste.html", "Ordner nicht gefunden"},
        {home.file("fehlt/liste.html"), "Ordner nicht gefunden"},
        {home.file("da/liste.html"), ""},
        {"/liste.html", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckOutputFileName(c.name), c.error) << c.name.toStdString();
    // In the filter, the part after '|' is dropped and the commas inside the brackets become
    // spaces; a filter without '|' stays as it is.
    EXPECT_EQ(QtFileFilter("Internet WWW Seiten (*.html,*.htm)|*.html;*.htm"), "Internet WWW Seiten (*.html *.htm)");
    EXPECT_EQ(QtFileFilter("Textdateien (*.txt)"), "Textdateien (*.txt)");
}

TEST(PublishReportForm, SwitchingTheFormatShowsTheStoredNameOfThatFormat)
{
    DialogFixture f;
    f.doc.PublishAsHTML = true;
    f.doc.HTMLSeparatePages = true;
    f.doc.PublishToWeb = true;
    TPublishReportForm dlg(nullptr, f.doc);
    EXPECT_EQ(dlg.windowTitle(), "Bericht publizieren");
    EXPECT_TRUE(dlg.rb_HTM->isChecked());
    // The separate-pages box is enabled only while HTML is chosen.
    EXPECT_TRUE(dlg.fld_SeitenTrennen->isEnabled());
    EXPECT_TRUE(dlg.fld_SeitenTrennen->isChecked());
    EXPECT_TRUE(dlg.fld_PublishToWeb->isChecked());
    EXPECT_EQ(dlg.fld_Dateiname->text(), f.doc.HTMLFile);
    EXPECT_EQ(dlg.FileChoice().extension, "html");

    dlg.fld_Dateiname->setText("getippt.html");
    dlg.rb_TXT->click();
    EXPECT_FALSE(dlg.AsHTML());
    EXPECT_FALSE(dlg.fld_SeitenTrennen->isEnabled());
    // Switching format drops the typed name and shows the stored name of the new format; switching
    // back shows the stored HTML name, not the typed one.
    EXPECT_EQ(dlg.fld_Dateiname->text(), f.doc.TextFile);
    EXPECT_EQ(dlg.FileChoice().extension, "txt");
    dlg.rb_HTM->click();
    EXPECT_EQ(dlg.fld_Dateiname->text(), f.doc.HTMLFile);
}

TEST(PublishReportForm, OkStoresTheChoicesOrRefusesTheName)
{
    DialogFixture f;
    f.doc.PublishAsHTML = true;
    TPublishReportForm dlg(nullptr, f.doc);
    dlg.show();

    dlg.fld_Dateiname->clear();
    dlg.btn_OKClick();
    dlg.fld_Dateiname->setText("nurname.html");
    dlg.btn_OKClick();
    // Both refusals show their message in order, the dialog stays open and the document keeps
    // HTML.
    EXPECT_EQ(f.messages.texts(), (QStringList{"unvollstaendige Eingabe: Datei", "Ordner nicht gefunden"}));
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(f.doc.PublishAsHTML);

    dlg.rb_TXT->click();
    dlg.fld_Dateiname->setText(f.home.file("out/neu.txt"));
    dlg.fld_PublishToWeb->setChecked(true);
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(f.doc.PublishAsHTML);
    EXPECT_EQ(f.doc.TextFile, f.home.file("out/neu.txt"));
    // Only the chosen format's file name is stored; the HTML name is untouched.
    EXPECT_EQ(f.doc.HTMLFile, f.home.file("out/liste.html"));
    EXPECT_TRUE(f.doc.PublishToWeb);
}

TEST(PublishReportForm, CancelChangesNothing)
{
    DialogFixture f;
    TPublishReportForm dlg(nullptr, f.doc);
    dlg.rb_TXT->click();
    dlg.fld_Dateiname->setText(f.home.file("out/anders.txt"));
    dlg.fld_PublishToWeb->setChecked(true);
    dlg.btn_Abbrechen->click();
    // Nothing set in the dialog reaches the document: HTML, the text name and the web flag stay at
    // their earlier values.
    EXPECT_TRUE(f.doc.PublishAsHTML);
    EXPECT_EQ(f.doc.TextFile, f.home.file("out/liste.txt"));
    EXPECT_FALSE(f.doc.PublishToWeb);
}

TEST(InterfaceReportForm, OpensOnTheStoredKind)
{
    const struct
    {
        const char *name;
        int stored;
        bool xmlAllowed;
        const char *checked;
        bool delimiters;
        const char *file;
    } cases[] = {
        {"delimited", 0, true, "rb_CSV", true, "out/liste.csv"},
        {"fixed width", 1, true, "rb_SSD", false, "out/liste.ssd"},
        {"xml", 2, true, "rb_XML", false, "out/liste.xml"},
        // A layout that asks for XML in a window without XML opens on delimited.
        {"xml not allowed", 2, false, "rb_CSV", true, "out/liste.csv"},
    };
    // A fresh fixture per case keeps the stored type and file names of one case out of the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        f.doc.InterfaceType = quint8(c.stored);
        TInterfaceReportForm dlg(nullptr, c.xmlAllowed, f.doc);
        EXPECT_EQ(dlg.rb_XML->isEnabled(), c.xmlAllowed);
        // The radio buttons are found by object name, so each must carry the name given in the
        // cases.
        EXPECT_TRUE(dlg.findChild<QRadioButton *>(c.checked)->isChecked());
        EXPECT_EQ(dlg.DelimitedMode(), c.delimiters);
        // The delimiter controls are enabled only in delimited mode.
        EXPECT_EQ(dlg.fld_CSVDelimiter->isEnabled(), c.delimiters);
        EXPECT_EQ(dlg.fld_CSVStringDelimiter->isEnabled(), c.delimiters);
        EXPECT_EQ(dlg.lbl_CSVDelimiter->isEnabled(), c.delimiters);
        EXPECT_EQ(dlg.fld_Dateiname->text(), f.home.file(c.file));
    }
}

TEST(InterfaceReportForm, OwnDelimiterMustBeGiven)
{
    DialogFixture f;
    AppCfg().CSVDelim = 1;
    TInterfaceReportForm dlg(nullptr, false, f.doc);
    dlg.show();
    // Stored delimiter 1 is shown as "Semikolon", and the field for a custom character stays off
    // until the custom entry is chosen.
    EXPECT_EQ(dlg.fld_CSVDelimiter->currentText(), "Semikolon");
    EXPECT_FALSE(dlg.fld_CSVDelimiterChar->isEnabled());
    dlg.fld_CSVDelimiter->setCurrentIndex(4);
    // setCurrentIndex does not emit activated in Qt, so the test emits it as a user choice would.
    emit dlg.fld_CSVDelimiter->activated(4);
    EXPECT_TRUE(dlg.fld_CSVDelimiterChar->isEnabled());
    for (const char *own : {"", " "}) {
        dlg.fld_CSVDelimiterChar->setText(own);
        dlg.btn_OKClick();
    }
    EXPECT_EQ(f.messages.texts(),
              (QStringList{"unvollstaendige Eingabe: Trennzeichen", "unvollstaendige Eingabe: Trennzeichen"}));
    EXPECT_EQ(dlg.result(), 0);

    dlg.fld_CSVDelimiterChar->setText("|");
    dlg.fld_CSVStringDelimiter->setCurrentIndex(2);
    dlg.fld_ExcelFormat->setChecked(true);
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(AppCfg().CSVDelim, 4);
    EXPECT_EQ(AppCfg().CSVDelimChar, QChar('|'));
    EXPECT_EQ(AppCfg().CSVStringDelim, 2);
    // CSVDelimiterChar returns the custom character once the custom entry, 4, is stored.
    EXPECT_EQ(CSVDelimiterChar(), QChar('|'));
    // The choices are in the program settings file too.
    FreeAppCfg();
    // Loading again after freeing shows the values were written to the settings file.
    AppCfg().Load();
    EXPECT_EQ(AppCfg().CSVDelim, 4);
    EXPECT_EQ(AppCfg().CSVDelimChar, QChar('|'));
    EXPECT_TRUE(AppCfg().ExcelFormat);
}

TEST(InterfaceReportForm, FixedWidthKeepsTheDelimitersAndStoresItsName)
{
    DialogFixture f;
    AppCfg().CSVDelim = 2;
    AppCfg().CSVStringDelim = 1;
    TInterfaceReportForm dlg(nullptr, true, f.doc);
    dlg.show();
    dlg.fld_CSVDelimiter->setCurrentIndex(0);
    dlg.rb_SSD->click();
    // Fixed width disables the delimiter choice and shows the stored fixed-width name.
    EXPECT_FALSE(dlg.fld_CSVDelimiter->isEnabled());
    EXPECT_EQ(dlg.fld_Dateiname->text(), f.doc.SSDFile);
    dlg.fld_Dateiname->setText(f.home.file("out/fest.ssd"));
    dlg.fld_InterfaceToWeb->setChecked(true);
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The delimiter changed before switching is not stored: CSVDelim stays 2 and the string
    // delimiter stays 1.
    EXPECT_EQ(AppCfg().CSVDelim, 2);
    EXPECT_EQ(AppCfg().CSVStringDelim, 1);
    EXPECT_EQ(AppCfg().InterfaceFormat, 1);
    EXPECT_EQ(f.doc.InterfaceType, 1);
    EXPECT_EQ(f.doc.SSDFile, f.home.file("out/fest.ssd"));
    EXPECT_EQ(f.doc.CSVFile, f.home.file("out/liste.csv"));
    EXPECT_TRUE(f.doc.InterfaceToWeb);
    // With type 1 the document's export name is the fixed-width file.
    EXPECT_EQ(f.doc.GetInterfaceFileName(), f.home.file("out/fest.ssd"));
}

TEST(InterfaceReportForm, CancelChangesNothing)
{
    DialogFixture f;
    AppCfg().CSVDelim = 1;
    TInterfaceReportForm dlg(nullptr, true, f.doc);
    dlg.rb_XML->click();
    dlg.fld_CSVDelimiter->setCurrentIndex(3);
    dlg.fld_Dateiname->setText(f.home.file("out/x.xml"));
    dlg.btn_Abbrechen->click();
    EXPECT_EQ(AppCfg().CSVDelim, 1);
    EXPECT_EQ(f.doc.InterfaceType, 0);
    EXPECT_EQ(f.doc.XMLFile, f.home.file("out/liste.xml"));
    // Cancel writes no settings file at all.
    EXPECT_FALSE(QFileInfo::exists(AppIniName()));
}
