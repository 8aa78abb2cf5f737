// A small work window on a real table, driven offscreen; a second process of
// this test program plays the other workstation (PENDRIX_SHELL_CHILD).
#include "shell/ChildForm.h"

#include "reports/ClubMailList.h"

#include "core/AppCfg.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/widgets/Application.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/DefaultLayouts.h"
#include "reports/Printers.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/Startup.h"
#include "shell/UrMainAllgForm.h"
#include "platform/widgets/HelpViewer.h"
#include "testing/TestSupport.h"
#include "core/XMLList.h"
#include "core/XMLUtil.h"
#include "core/tests/IofDtd.h"
#include "reports/InterfaceReport.h"
#include "reports/PublishReport.h"
#include "controls/DWEdit.h"
#include "controls/ControlsMessageService.h"
#include "controls/WindowUtil.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWPrintDlg.h"
#include "testing/ModalDialogs.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <QPointer>
#include <QPageSize>
#include <QPrinter>
#include <QSpinBox>
#include <QScrollBar>
#include <QTextBrowser>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

// The table the test window works on: integer primary key IdNr, Name of 24 and Vorname of 16
// characters, and an index called Name on the Name field.
TableDef peopleDef()
{
    TableDef def;
    def.name = "People";
    def.integer("IdNr").str("Name", 24).str("Vorname", 16);
    def.primary({"IdNr"});
    def.index("Name", {"Name"}, true);
    return def;
}

// The other workstation: "edit|folder|id|field|value" or "delete|folder|id".
int runChild(const std::string &command)
{
    const QStringList parts = QString::fromStdString(command).split('|');
    try {
        Table t(parts.value(1), "People");
        t.open();
        if (!t.locate("IdNr", parts.value(2).toInt()))
            return 2;
        if (parts.value(0) == "edit") {
            t.edit();
            t.setValue(parts.value(3), parts.value(4));
            t.post();
        } else {
            t.deleteRecord();
        }
    } catch (const EngineError &e) {
        std::cout << "error " << e.code() << std::endl;
        return 1;
    }
    return 0;
}

// Runs during static initialization, before any test. In a process started with
// PENDRIX_SHELL_CHILD it carries out the command and leaves through _exit, so no test and no
// static destructor runs there. In the test process it yields false, which SetUp checks.
const bool childRan = [] {
    if (const char *command = std::getenv("PENDRIX_SHELL_CHILD")) {
        const int rc = runChild(command);
        std::cout.flush();
        _exit(rc);
    }
    return false;
}();

// Starts this same test program with the command in PENDRIX_SHELL_CHILD and waits up to 60
// seconds; returns the child's exit code, or -1 when it did not finish in time.
int otherWorkstation(const QString &command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PENDRIX_SHELL_CHILD", command);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitCode();
}

// Reads through a Table of its own, so it sees what is stored and not the window's buffer; returns
// <gone> when the record is not there.
QString valueOf(const QString &folder, int id, const QString &field)
{
    Table t(folder, "People");
    t.open();
    return t.locate("IdNr", id) ? t.fieldByName(field).asString() : QStringLiteral("<gone>");
}

} // namespace

// The test window: People in a grid, ordered by IdNr or Name.
class TTestPeopleForm : public TChildForm
{
    Q_OBJECT
public:
    // Puts the grid into the work panel; HelpContext 1110 is the anchor the F1 test expects.
    TTestPeopleForm(QWidget *owner, IMainFormUtil *util) : TChildForm(owner, util)
    {
        setWindowTitle(QStringLiteral("Personen"));
        HelpContext = 1110;
        WorkPanel->resize(460, 280);
        auto *layout = new QVBoxLayout(WorkPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new TDWDBGrid(WorkPanel);
        layout->addWidget(grid);
    }

    // The window's report settings; the tests turn its dialogs off.
    TReportSettings m_report;
    // Returns a copy of m_report, so tests turn dialogs off by changing that member.
    TReportSettings ReportSettings() const override { return m_report; }

    // What the tests look at and drive from outside.
    using TChildForm::ChildDB;
    using TChildForm::ChildDBReport;
    using TChildForm::fld_ZoomFaktor;
    using TChildForm::HelpContext;
    using TChildForm::InsertMode;
    using TChildForm::miDruckerReport;
    using TChildForm::miLabelReport;
    using TChildForm::miPost;
    using TChildForm::miReport;
    using TChildForm::miReportLayout;
    using TChildForm::mn_Bearbeiten;
    using TChildForm::mn_Report;
    using TChildForm::mntb_Report;
    using TChildForm::Posting;
    using TChildForm::PrintLabels;
    using TChildForm::ReportMemDB;
    using TChildForm::Switching;
    using TChildForm::tbDelete;
    using TChildForm::ToggleGridColumn;
    using TChildForm::AddColumnOption;
    using TChildForm::CheckColumnOptions;
    using TChildForm::LoadGridLayout;
    // Give the geometry test the design sizes to compare with.
    int DesignedWidth() const { return DesignWidth; }
    int DesignedHeight() const { return DesignHeight; }
    int DesignedPanelHeight() const { return DesignWorkHeight; }

    // Static so that the fixture can set them before the window's tables are bound and opened.
    static inline QString Folder;
    static inline bool FailOpen = false;
    static inline bool FailAssign = false;
    TDWDBGrid *grid;

    // Binds both the edit table and the report table to People in Folder, or throws first when
    // FailAssign is set. The beforeWrite hook gives a new record without an IdNr the next free
    // number. With ids 1 to 3 in the table, the first insert gets 4 and the next gets 5.
    void AssignTables() override
    {
        if (FailAssign)
            throw DatabaseError("no such table", "People");
        WorkGrid = grid;
        ChildDB->setDatabaseName(Folder);
        ChildDB->setTableName("People");
        RptDB->setDatabaseName(Folder);
        RptDB->setTableName("People");
        ChildDB->hooks.beforeWrite = [](Table &t) {
            if (t.state() == TableState::Insert && t.fieldByName("IdNr").isNull())
                t.setValue("IdNr", NextFreeNumber(t, QString(), 1));
        };
        grid->SetDataSet(ChildDB);
        grid->SetColumns({TDWColumn{"IdNr", "Nr", 50, true, true}, TDWColumn{"Name", "Name", 120},
                          TDWColumn{"Vorname", "Vorname", 100}});
    }
    // Throws an engine error instead of opening when FailOpen is set; the window then shows its
    // message and closes.
    void OpenTables() override
    {
        if (FailOpen)
            throw EngineError(EngineCode::FileNotFound, "People", "missing");
        OpenTable(*ChildDB);
        OpenTable(*RptDB);
    }
    void InitForm() override
    {
        // Two orders for the combo box: Nummer on the primary index, given by the empty name, and
        // Name on the Name index.
        fld_indexname->SetIndexList({"Nummer", "Name"}, {"", "Name"});
        TChildForm::InitForm();
    }
    // After the base report, adds one text row with the name and one report row for each People
    // record, in the report table's order.
    void BuildReport() override
    {
        TChildForm::BuildReport();
        for (RptDB->first(); !RptDB->eof(); RptDB->next()) {
            ChildDBReport->AddTextRow(RptDB->fieldByName("Name").asString(), false);
            AddReportRow();
        }
    }
    // Type 1 is fixed width: IdNr takes 4 characters and Name 10, 14 in all. Other types join the
    // two names with the CSV delimiter.
    void GetInterfaceHeader(QString &line) override
    {
        line = ChildDBReport->InterfaceType == 1 ? QStringLiteral("IdNrName      ")
                                                 : QStringLiteral("IdNr") + CSVDelimiterChar() + QStringLiteral("Name");
    }
    // Delimited or fixed width (4 and 10 characters).
    void GetInterfaceLine(QString &line) override
    {
        // Looks up the report row's IdNr in the report table; a row whose record is gone gives an
        // empty line.
        const int id = ReportMemDB->fieldByName("IdNr").asInteger();
        line.clear();
        if (!RptDB->locate("IdNr", id))
            return;
        const QString name = RptDB->fieldByName("Name").asString();
        switch (ChildDBReport->InterfaceType) {
        // For id 2 and Adler: 2 is padded to 4 characters and Adler to 10; longer names are cut to
        // 10.
        case 1: line = QString::number(id).leftJustified(4) + name.leftJustified(10, ' ', true); break;
        default: line = QString::number(id) + CSVDelimiterChar() + name; break;
        }
    }
    // Off by default; the interface test turns it on, and its Reset struct turns it back off.
    static inline bool AllowXML = false;
    bool AllowXMLInterface() override { return AllowXML; }
    // An IOF club list: the people as club records standing directly in the root.
    struct ClubListRecords : TXMLListRecords
    {
        // Writes one Club element per record directly under the ClubList root; MoveTo positions
        // the report table on each id.
        explicit ClubListRecords(Table &people) : people(people) {}
        QString Root() const override { return QStringLiteral("ClubList"); }
        bool MoveTo(int id) override { return people.locate("IdNr", id); }
        QString Record() override
        {
            return XMLStartTag("Club") + XMLElement("ClubId", people.fieldByName("IdNr").asString())
                   + XMLElement("ShortName", people.fieldByName("Name").asString())
                   + XMLEmptyElementAttr("CountryId", "value", "GER") + XMLEndTag("Club");
        }
        Table &people;
    };
    std::unique_ptr<TXMLListRecords> XMLListRecords() override { return std::make_unique<ClubListRecords>(*RptDB); }
    void FillLabel() override
    {
        // Puts the name of the label row's record into label field 1.
        if (RptDB->locate("IdNr", ReportMemDB->fieldByName("IdNr").asInteger()))
            Reports().LabelPrintOut()->SetField(RptDB->fieldByName("Name").asString(), 1);
    }
    void CheckRecord() override
    {
        // An empty name refuses the record: ShowError, then Abort, which leaves through
        // SilentAbort, so the record keeps its state.
        if (ChildDB->fieldByName("Name").asString().isEmpty()) {
            ShowError(QStringLiteral("Name fehlt"));
            Abort();
        }
    }
};

namespace {

class ChildFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes sure no test runs inside the child process.
        ASSERT_FALSE(childRan);
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        // Default report layouts are installed so that report mode can find one.
        InstallDefaultLayouts();
        folder = m_dir.path();
        Database::open(folder, true).createTable(peopleDef(), 0);
        Table t(folder, "People");
        t.open();
        // Ids 1 to 3 are Berg, Adler and Zorn, so number order and name order differ.
        const char *names[] = {"Berg", "Adler", "Zorn"};
        for (int i = 1; i <= 3; ++i) {
            t.append();
            t.setValue("IdNr", i);
            t.setValue("Name", names[i - 1]);
            t.setValue("Vorname", "alt");
            t.post();
        }
        TTestPeopleForm::Folder = folder;
        TTestPeopleForm::FailOpen = false;
        TTestPeopleForm::FailAssign = false;
    }
    void TearDown() override
    {
        // Deleting the window and then handling deferred deletes ensures that nothing of it still
        // uses the folder when the database is released.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::release(folder);
        FreeWKCfg();
        FreeAppCfg();
    }

    TTestPeopleForm *open()
    {
        // Create builds and sets up the window. A window whose tables fail to open deletes itself
        // later, and the QPointer then turns null.
        form = TChildFormAllg::Create<TTestPeopleForm>(nullptr, nullptr);
        return form;
    }

    // Closes the window and lets it go.
    bool closeForm()
    {
        // close() may refuse, for example in report mode. Deferred deletion is run, so a closed
        // window is gone when this returns.
        const bool closed = form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }

    // True when the action returned, false when it left through SilentAbort; other exceptions pass
    // through.
    static bool guarded(const std::function<void()> &action)
    {
        try {
            action();
            return true;
        } catch (const SilentAbort &) {
            return false;
        }
    }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder;
    QPointer<TTestPeopleForm> form;
};

TEST_F(ChildFormTest, InsertsContinuouslyUntilCancelled)
{
    open();
    ASSERT_EQ(form->ChildDB->recordCount(), 3);
    const QString caption = form->windowTitle();
    // Insert mode shows in the caption, enables saving and disables the report.
    form->miInsertClick();
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_TRUE(form->InsertMode);
    EXPECT_EQ(form->windowTitle(), caption + QLatin1Char(' ') + MLTranslate(QStringLiteral(" [Neueingabe]")));
    EXPECT_TRUE(form->miPost->isEnabled());
    EXPECT_FALSE(form->miReport->isEnabled());

    form->ChildDB->setValue("Name", "Neumann");
    // Saving stores the record with IdNr 4 from the hook and opens a fresh insert at once.
    form->miPostClick();
    // Stored, and a fresh record is waiting.
    EXPECT_EQ(valueOf(folder, 4, "Name"), QStringLiteral("Neumann"));
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("Neueingabe")));

    form->ChildDB->setValue("Name", "Otto");
    form->miPostClick();
    EXPECT_EQ(valueOf(folder, 5, "Name"), QStringLiteral("Otto"));

    // Cancel drops the empty waiting record, leaving browse state, the original caption and five
    // records.
    form->miCancelClick();
    EXPECT_EQ(form->ChildDB->state(), TableState::Browse);
    EXPECT_FALSE(form->InsertMode);
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->ChildDB->recordCount(), 5);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ChildFormTest, RecordCheckRefusesAndKeepsTheInput)
{
    open();
    form->miInsertClick();
    // The record check aborts, so guarded returns false; the input stays in insert state and
    // Posting is reset.
    EXPECT_FALSE(guarded([&] { form->miPostClick(); }));
    EXPECT_EQ(messages.texts(), QStringList{"Name fehlt"});
    EXPECT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_FALSE(form->Posting);
}

TEST_F(ChildFormTest, EditsAndDeletes)
{
    open();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 2));
    form->ChildDB->edit();
    form->ChildDB->setValue("Vorname", "Anna");
    EXPECT_TRUE(form->IsModified());
    // The first status field says the record has been changed.
    EXPECT_EQ(form->StatusText(0), MLTranslate(QStringLiteral("Geaendert")));
    form->miPostClick();
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(valueOf(folder, 2, "Vorname"), QStringLiteral("Anna"));

    ASSERT_TRUE(form->ChildDB->locate("IdNr", 3));
    // No to the question keeps Zorn and Yes deletes it; the question is asked both times.
    messages.answer(ModalResult::No);
    form->miDeleteClick();
    EXPECT_EQ(valueOf(folder, 3, "Name"), QStringLiteral("Zorn"));
    messages.answer(ModalResult::Yes);
    form->miDeleteClick();
    EXPECT_EQ(valueOf(folder, 3, "Name"), QStringLiteral("<gone>"));
    EXPECT_EQ(messages.texts().count(QStringLiteral("Datensatz wirklich loeschen?")), 2);

    // A window that hides its delete button refuses to delete.
    form->tbDelete->setVisible(false);
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
    messages.answer(ModalResult::Yes);
    // With the delete button hidden, the command aborts even though the answer is Yes.
    EXPECT_FALSE(guarded([&] { form->miDeleteClick(); }));
    EXPECT_EQ(valueOf(folder, 1, "Name"), QStringLiteral("Berg"));
}

TEST_F(ChildFormTest, ARecordChangedByAnotherWorkstationIsReReadAndStored)
{
    open();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 2));
    form->ChildDB->edit();
    form->ChildDB->setValue("Vorname", "Anna");
    // The second process changes the Name of record 2 while this window edits its Vorname.
    ASSERT_EQ(otherWorkstation(QStringLiteral("edit|%1|2|Name|Fremd").arg(folder)), 0);
    // The save stores the edit without a message even though the record changed; both changes
    // stand, and the window shows the new Name.
    form->miPostClick();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(form->ChildDB->state(), TableState::Browse);
    // The window's change and the other workstation's both stand.
    EXPECT_EQ(valueOf(folder, 2, "Vorname"), QStringLiteral("Anna"));
    EXPECT_EQ(valueOf(folder, 2, "Name"), QStringLiteral("Fremd"));
    EXPECT_EQ(form->ChildDB->fieldByName("Name").asString(), QStringLiteral("Fremd"));
}

TEST_F(ChildFormTest, ARecordDeletedByAnotherWorkstationIsNotWrittenAgain)
{
    open();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 3));
    form->ChildDB->edit();
    form->ChildDB->setValue("Vorname", "Zoe");
    // The second process deletes record 3 under the pending edit.
    ASSERT_EQ(otherWorkstation(QStringLiteral("delete|%1|3").arg(folder)), 0);
    // The save aborts with one message and does not write the record back; the window then has two
    // records.
    EXPECT_FALSE(guarded([&] { form->miPostClick(); }));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(valueOf(folder, 3, "Name"), QStringLiteral("<gone>"));
    EXPECT_EQ(form->ChildDB->recordCount(), 2);
}

TEST_F(ChildFormTest, ReportModeAndBackAndClosingFromIt)
{
    open();
    // Report mode swaps the edit menu for the report menu and toolbar, and fills ReportMemDB with
    // one row per record.
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(form->InWorkMode());
    EXPECT_FALSE(form->mn_Report->isHidden());
    EXPECT_TRUE(form->mn_Bearbeiten->isHidden());
    EXPECT_FALSE(form->mntb_Report->isHidden());
    EXPECT_EQ(form->ReportMemDB->recordCount(), 3);
    // Report mode gives the window at least 400 pixels of height.
    EXPECT_GE(form->height(), 400);
    EXPECT_TRUE(form->miDruckerReport->isEnabled());
    EXPECT_TRUE(form->miLabelReport->isEnabled());
    EXPECT_FALSE(form->miReportLayout->isEnabled()); // no layout editor in the program yet

    // Closing in report mode only leaves report mode.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->InWorkMode());
    EXPECT_TRUE(form->isVisible());
    // Ending report mode through its command returns to work mode; only then does closeForm close
    // the window.
    form->miReportClick();
    form->miReportEndeClick();
    EXPECT_TRUE(form->InWorkMode());
    EXPECT_FALSE(form->mn_Bearbeiten->isHidden());
    EXPECT_TRUE(closeForm());
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(ChildFormTest, MissingReportLayoutShowsTheMessagesAndStaysInWorkMode)
{
    open();
    // With a help context other than the window's own 1110, the report finds no usable layout: two
    // messages, and the window stays in work mode.
    form->HelpContext = 4711;
    form->miReportClick();
    EXPECT_TRUE(form->InWorkMode());
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Das Berichts-Layout ist beschaedigt")));
    EXPECT_EQ(messages.texts()[1], QStringLiteral("Bericht konnte nicht vollstaendig erzeugt werden"));
}

TEST_F(ChildFormTest, GeometryComesFromTheIniSectionAndGoesBack)
{
    struct Case
    {
        QString work;
        QRect expected;
    };
    // Nothing stored: the top left corner (no main window), the designed size
    // with the whole work panel between the bars.
    open();
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_EQ(form->size(), QSize(form->DesignedWidth(), form->DesignedHeight()));
    EXPECT_GT(form->height(), form->DesignedPanelHeight() + 50);
    EXPECT_TRUE(closeForm());

    {
        // Stored geometries: Work in square brackets and Report in round ones; both forms are
        // read.
        IniFile ini(AppCfg().IniName);
        ini.WriteString("TTestPeopleForm", "Work", "[50,60,420,330]");
        ini.WriteString("TTestPeopleForm", "Report", "(70,80,500,300)");
    }
    open();
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(50, 60, 420, 330));
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(70, 80, 500, 400)); // at least 400 high
    form->miReportEndeClick();
    // A new work geometry before closing; the Report entry keeps the raised height of 400 and is
    // written back in square brackets.
    form->move(90, 100);
    form->resize(440, 310);
    EXPECT_TRUE(closeForm());
    const IniFile ini(AppCfg().IniName);
    EXPECT_EQ(ini.ReadString("TTestPeopleForm", "Work", ""), QStringLiteral("[90,100,440,310]"));
    EXPECT_EQ(ini.ReadString("TTestPeopleForm", "Report", ""), QStringLiteral("[70,80,500,400]"));
}

TEST_F(ChildFormTest, GridLayoutIsStoredAndReset)
{
    open();
    // Column 1 is widened and Vorname hidden; both are stored on close and come back on reopening.
    form->grid->setColumnWidth(1, 177);
    form->grid->SetColumnVisible("Vorname", false);
    EXPECT_TRUE(closeForm());
    open();
    EXPECT_EQ(form->grid->columnWidth(1), 177);
    EXPECT_TRUE(form->grid->isColumnHidden(2));

    // OK to the reset question removes the stored columns and deletes the window, keeping its Work
    // geometry; the reopened grid has its designed width of 120 again.
    messages.answer(ModalResult::OK);
    form->miResetColumnsClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    const IniFile ini(AppCfg().IniName);
    EXPECT_FALSE(ini.ValueExists("TTestPeopleForm", "Columns"));
    EXPECT_TRUE(ini.ValueExists("TTestPeopleForm", "Work"));
    open();
    EXPECT_EQ(form->grid->columnWidth(1), 120);
    EXPECT_FALSE(form->grid->isColumnHidden(2));
}

TEST_F(ChildFormTest, FixedGridColumnsAreNeverStored)
{
    open();
    // With fixed header sections, closing removes the Columns entry and even an unknown key of the
    // section, while Work stays.
    form->grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    {
        IniFile ini(AppCfg().IniName);
        ini.WriteString("TTestPeopleForm", "Columns", "3");
        ini.WriteString("TTestPeopleForm", "Stray", "x");
    }
    EXPECT_TRUE(closeForm());
    const IniFile ini(AppCfg().IniName);
    EXPECT_FALSE(ini.ValueExists("TTestPeopleForm", "Columns"));
    EXPECT_FALSE(ini.ValueExists("TTestPeopleForm", "Stray"));
    EXPECT_TRUE(ini.ValueExists("TTestPeopleForm", "Work"));
}

TEST_F(ChildFormTest, HelpOpensAtTheWindowsSection)
{
    // A help file is put in place here and removed later to produce the message.
    ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
    open();
    form->HelpContext = 10320;
    form->show();
    form->miHIlfeKontextClick();
    ASSERT_NE(HelpViewer::Browser(), nullptr);
    // A scroll position above 0 shows the viewer jumped to the window's section instead of staying
    // at the top.
    EXPECT_GT(HelpViewer::Browser()->verticalScrollBar()->value(), 0);
    HelpViewer::Quit();
    // Without the help file, the command only shows a message naming the file.
    QFile::remove(AppHelpName());
    form->miHIlfeKontextClick();
    EXPECT_EQ(messages.texts(), QStringList{"Hilfe-Datei wurde nicht gefunden: " + AppHelpName()});
}

TEST_F(ChildFormTest, F1OpensTheWindowsSectionFromItsGrid)
{
    ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
    // Installs the program's F1 handling; F1 sent to the grid opens the help at the window's
    // HelpContext, 1110.
    InstallHelpKey();
    open();
    form->show();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(form->grid, &f1);
    ASSERT_NE(HelpViewer::Browser(), nullptr);
    EXPECT_EQ(HelpViewer::Browser()->property("HelpAnchor").toString(), "1110");
    HelpViewer::Quit();
}

TEST_F(ChildFormTest, ToggleGridColumnFlipsOptionAndColumn)
{
    open();
    QAction item("Vorname", nullptr);
    bool show = true;
    // Each call flips show, the item's check mark and the hidden state of Vorname, grid column 2.
    form->ToggleGridColumn(&item, show, "Vorname");
    EXPECT_FALSE(show);
    EXPECT_FALSE(item.isChecked());
    EXPECT_TRUE(form->grid->isColumnHidden(2));
    form->ToggleGridColumn(&item, show, "Vorname");
    EXPECT_TRUE(show);
    EXPECT_TRUE(item.isChecked());
    EXPECT_FALSE(form->grid->isColumnHidden(2));
}

// A view option bound to a program option: picking it turns the option, every
// one of its columns and the check mark over, and the option is saved.
TEST_F(ChildFormTest, ColumnOptionKeepsOptionColumnsAndCheckMarkTogether)
{
    open();
    AppCfg().ShowT1 = true;
    // Binds the item to the ShowT1 option and to the Name and Vorname columns; CheckColumnOptions
    // sets its check mark from the option.
    QAction *item = form->AddColumnOption(nullptr, "miShowNames", "Namen", &TPXAppCfg::ShowT1, {"Name", "Vorname"});
    form->CheckColumnOptions();
    EXPECT_TRUE(item->isChecked());
    // The option starts on, so the first trigger turns it off and the second turns it on again.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        item->trigger();
        EXPECT_EQ(AppCfg().ShowT1, shown);
        EXPECT_EQ(item->isChecked(), shown);
        EXPECT_EQ(form->grid->isColumnHidden(1), !shown);
        EXPECT_EQ(form->grid->isColumnHidden(2), !shown);
        // The default is the opposite of the expected value, so a missing key fails the check.
        EXPECT_EQ(IniFile(AppCfg().IniName).ReadBool("General", "ShowT1", !shown), shown);
    }
    AppCfg().ShowT1 = false;
    form->CheckColumnOptions();
    EXPECT_FALSE(item->isChecked());
}

// A stored grid layout keeps order and widths; whether a column of a view
// option shows is the option's, as its check mark says.
TEST_F(ChildFormTest, ColumnOptionsDecideWhatAStoredLayoutShows)
{
    open();
    form->grid->setColumnWidth(1, 133);
    form->grid->SetColumnVisible("Vorname", false);
    // The stored layout hides Vorname and widens column 1.
    EXPECT_TRUE(closeForm());
    AppCfg().ShowT1 = true;
    open();
    QAction *item = form->AddColumnOption(nullptr, "miShowVorname", "Vorname", &TPXAppCfg::ShowT1, {"Vorname"});
    form->CheckColumnOptions();
    // The stored layout is loaded after the option is bound: the option shows Vorname, and the
    // width 133 is kept.
    form->LoadGridLayout();
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(form->grid->isColumnHidden(2));
    EXPECT_EQ(form->grid->columnWidth(1), 133);
}

TEST_F(ChildFormTest, CloseAsksAboutAPendingChange)
{
    struct Case
    {
        ModalResult answer;
        QString typed;
        QString stored;
    };
    // The cases run in order. Yes stores Bella; No drops Carla, so the file still has the Bella
    // the first case stored.
    for (const Case &c : std::vector<Case>{{ModalResult::Yes, "Bella", "Bella"}, {ModalResult::No, "Carla", "Bella"}}) {
        open();
        ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
        form->ChildDB->edit();
        form->ChildDB->setValue("Vorname", c.typed);
        messages.answer(c.answer);
        EXPECT_TRUE(closeForm());
        EXPECT_EQ(valueOf(folder, 1, "Vorname"), c.stored);
        EXPECT_EQ(messages.texts().last(), QStringLiteral("Aenderungen speichern?"));
    }
}

TEST_F(ChildFormTest, TextStillInTheCellEditorIsNotLostOnClose)
{
    open();
    form->show();
    ASSERT_TRUE(form->ChildDB->locate("IdNr", 1));
    const QModelIndex cell = form->grid->model()->index(0, 2);
    form->grid->setCurrentIndex(cell);
    form->grid->edit(cell);
    TDWDBGridEditor *editor = form->grid->cellEditor();
    ASSERT_NE(editor, nullptr);
    // Text typed into the open cell editor but not yet in the record still counts as a change to
    // ask about and to store.
    editor->setText("Getippt");
    messages.answer(ModalResult::Yes);
    EXPECT_TRUE(closeForm());
    EXPECT_EQ(messages.texts(), QStringList{"Aenderungen speichern?"});
    EXPECT_EQ(valueOf(folder, 1, "Vorname"), QStringLiteral("Getippt"));
}

TEST_F(ChildFormTest, LeavingAnEditedRowInTheGridAsksFirst)
{
    struct Case
    {
        ModalResult answer;
        QString typed;
        QString stored;
        int rowAfter;
    };
    // Yes: stored and the grid moves on. No: the old contents come back.
    for (const Case &c : std::vector<Case>{{ModalResult::Yes, "Yvonne", "Yvonne", 1}, {ModalResult::No, "Nora", "Yvonne", 0}}) {
        open();
        form->show();
        form->grid->setCurrentIndex(form->grid->model()->index(0, 2));
        ASSERT_EQ(form->ChildDB->recNo(), 1);
        form->ChildDB->edit();
        form->ChildDB->setValue("Vorname", c.typed);
        messages.answer(c.answer);
        // Moving to row 1 asks about the pending edit before row 0 is left.
        form->grid->setCurrentIndex(form->grid->model()->index(1, 2));
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts().last(), QStringLiteral("Aenderungen speichern?"));
        EXPECT_EQ(form->ChildDB->state(), TableState::Browse);
        EXPECT_EQ(valueOf(folder, 1, "Vorname"), c.stored);
        // Yes lets the grid move on to row 1. No keeps it on row 0 and brings back Yvonne, which
        // the first case stored.
        EXPECT_EQ(form->grid->currentIndex().row(), c.rowAfter);
        EXPECT_FALSE(form->IsModified());
        EXPECT_TRUE(closeForm());
    }
}

TEST_F(ChildFormTest, LeavingARowAnotherWorkstationChangedStoresOverIt)
{
    open();
    form->show();
    form->grid->setCurrentIndex(form->grid->model()->index(1, 2));
    ASSERT_EQ(form->ChildDB->recNo(), 2);
    form->ChildDB->edit();
    form->ChildDB->setValue("Vorname", "Greta");
    // The other process changes the Name of record 2 while this window edits its Vorname.
    ASSERT_EQ(otherWorkstation(QStringLiteral("edit|%1|2|Name|Fremd").arg(folder)), 0);
    messages.answer(ModalResult::Yes);
    // Leaving the row with Yes stores the edit over the changed record, and both changes are kept.
    form->grid->setCurrentIndex(form->grid->model()->index(2, 2));
    EXPECT_EQ(messages.texts(), QStringList{"Aenderungen speichern?"});
    EXPECT_EQ(valueOf(folder, 2, "Vorname"), QStringLiteral("Greta"));
    EXPECT_EQ(valueOf(folder, 2, "Name"), QStringLiteral("Fremd"));
    EXPECT_EQ(form->ChildDB->state(), TableState::Browse);
}

TEST_F(ChildFormTest, WindowWhoseTablesCannotOpenSaysSoAndCloses)
{
    TTestPeopleForm::FailOpen = true;
    open();
    // The failed open shows its message and deletes the window later; deferred deletion is run so
    // the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(messages.texts(),
              QStringList{"Diese Funktion kann nicht aufgerufen werden, weil die dafuer benoetigten Daten nicht "
                          "vorhanden oder fehlerhaft sind."});
}

TEST_F(ChildFormTest, AWindowWhoseTablesCannotBeBoundIsNotLeftBehind)
{
    TTestPeopleForm::FailAssign = true;
    // The exception from AssignTables leaves Create, and no window of this type is left among the
    // top-level widgets.
    EXPECT_THROW(open(), DatabaseError);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TTestPeopleForm *>(w));
}

TEST_F(ChildFormTest, InterfaceFileHoldsHeaderAndOneLinePerRow)
{
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    const QString file = m_dir.filePath("people.csv");
    // Interface type 0 is delimited. With the default delimiter the file has semicolons and CRLF
    // line ends, and the file is recorded for output.
    form->ChildDBReport->InterfaceType = 0;
    form->ChildDBReport->CSVFile = file;
    form->m_report.ShowInterfaceDialog = false;
    form->miInterfaceReportClick();
    EXPECT_EQ(readFileBytes(file), QByteArray("IdNr;Name\r\n1;Berg\r\n2;Adler\r\n3;Zorn\r\n"));
    EXPECT_TRUE(form->ChildDBReport->OutputFiles.contains(file));

    // An empty report: the header line alone. A folder that is not there: the message.
    form->ReportMemDB->close();
    // Reopening the report's memory table leaves it without rows, so only the header line is
    // written.
    form->ReportMemDB->open();
    form->miInterfaceReportClick();
    EXPECT_EQ(readFileBytes(file), QByteArray("IdNr;Name\r\n"));
    // A path in a folder that does not exist ends with the drive message.
    form->ChildDBReport->CSVFile = m_dir.filePath("fehlt/people.csv");
    form->miInterfaceReportClick();
    EXPECT_EQ(messages.texts(), QStringList{"Laufwerk nicht bereit"});
}

TEST_F(ChildFormTest, RangeFrameCountsChosenRows)
{
    Table table(folder, "People");
    TBerAuswFrame frame;
    frame.fld_Ausw->SetDataSet(&table);
    // With the table closed the count is blank; once it is open, the count reads chosen/total,
    // 3/3.
    frame.UpdateCount(false);
    EXPECT_EQ(frame.fld_Anz->text(), QString());
    table.open();
    frame.UpdateCount(true);
    EXPECT_EQ(frame.fld_Anz->text(), QStringLiteral("3/3"));
    // The all button flips between none and all chosen, and AllSelected follows it.
    frame.btn_Alles->click();
    EXPECT_EQ(frame.fld_Anz->text(), QStringLiteral("0/3"));
    EXPECT_FALSE(frame.AllSelected);
    frame.btn_Alles->click();
    EXPECT_EQ(frame.fld_Anz->text(), QStringLiteral("3/3"));
    EXPECT_TRUE(frame.AllSelected);
    // A filter that matches no record gives 0/0.
    table.setFilter({FilterCondition{"IdNr", 99}});
    frame.UpdateCount(true);
    EXPECT_EQ(frame.fld_Anz->text(), QStringLiteral("0/0"));
}

// A file printer in place of the program's printer.
class PdfPrinter
{
public:
    // Sets a high-resolution A4 PDF printer as the report printer for the object's lifetime; the
    // destructor clears it before the QPrinter member goes.
    explicit PdfPrinter(const QString &file) : printer(QPrinter::HighResolution)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SetReportPrinter(&printer);
    }
    ~PdfPrinter() { SetReportPrinter(nullptr); }
    QPrinter printer;
};

TEST_F(ChildFormTest, ReportIsPrintedPublishedAndZoomed)
{
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());

    const QString pdf = m_dir.filePath("bericht.pdf");
    {
        PdfPrinter printer(pdf);
        form->m_report.ShowPrintDialog = false;
        // With the print dialog off, printing writes the PDF at once.
        form->miDruckerReportClick();
    }
    EXPECT_TRUE(readFileBytes(pdf).startsWith("%PDF"));

    form->m_report.ShowPublishDialog = false;
    form->ChildDBReport->PublishAsHTML = false;
    form->ChildDBReport->TextFile = m_dir.filePath("bericht.txt");
    form->miPublishReportClick();
    const QByteArray text = readFileBytes(m_dir.filePath("bericht.txt"));
    EXPECT_TRUE(text.contains("Adler") && text.contains("Zorn")) << text.toStdString();
    form->ChildDBReport->PublishAsHTML = true;
    form->ChildDBReport->HTMLFile = m_dir.filePath("bericht.htm");
    form->miPublishReportClick();
    EXPECT_TRUE(readFileBytes(m_dir.filePath("bericht.htm")).contains("Berg"));
    // OutputFiles holds only the file of the last publish.
    EXPECT_EQ(form->ChildDBReport->OutputFiles, QStringList{m_dir.filePath("bericht.htm")});

    // The zoom field passes 60 on to the report.
    form->fld_ZoomFaktor->setValue(60);
    EXPECT_EQ(form->ChildDBReport->Zoom, 60);
    form->Switching = true; // a mode change is running: the field is not heard
    form->fld_ZoomFaktor->setValue(120);
    EXPECT_EQ(form->ChildDBReport->Zoom, 60);
    form->Switching = false;
    // A value of 200 reaches the report as 150.
    form->fld_ZoomFaktor->setValue(200);
    EXPECT_EQ(form->ChildDBReport->Zoom, 150);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// A dialog or box opened from a work window belongs to that window, not to
// the main window: the desktop keeps the window visible under it instead of
// raising the main window over it.
TEST_F(ChildFormTest, DialogsAndBoxesOpenOverTheWorkWindow)
{
    QMainWindow main;
    SetMainForm(&main);
    main.show();
    form = TChildFormAllg::Create<TTestPeopleForm>(&main, nullptr);
    form->show();
    form->activateWindow();
    // Waits until the work window is active, so the dialogs open from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    QStringList owners;
    // Records each dialog's class, whether its parent widget is the work window, and whether its
    // native window is transient for the work window.
    const auto ownerOf = [&owners, this](QDialog &dialog) {
        const QWindow *transient = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
        owners << QString::fromLatin1(dialog.metaObject()->className())
                      + (dialog.parentWidget() == form.data() ? " am Fenster" : " woanders")
                      + (transient && transient == form->windowHandle() ? " über dem Fenster" : " frei");
    };
    // A question through the program's own boxes.
    TControlsMessageService boxes;
    // The program's real message boxes replace the scripted ones for the delete question; the
    // scripted service is put back afterwards.
    MessageService::install(&boxes);
    WhenDialogOpens<QMessageBox>([&](QMessageBox &box) { ownerOf(box); });
    form->miDeleteClick();
    MessageService::install(&messages);

    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    WhenDialogOpens<TDWPrintDialog>([&](TDWPrintDialog &dialog) { ownerOf(dialog); });
    form->miDruckerReportClick();
    WhenDialogOpens<TDWLabelPrintDialog>([&](TDWLabelPrintDialog &dialog) { ownerOf(dialog); });
    form->miLabelReportClick();

    EXPECT_EQ(owners.join(" | ").toStdString(), "QMessageBox am Fenster über dem Fenster | TDWPrintDialog am Fenster "
                                                "über dem Fenster | TDWLabelPrintDialog am Fenster über dem Fenster");
    EXPECT_EQ(valueOf(folder, 1, "Name"), "Berg") << "the question was not answered yes";
    form->miReportEndeClick();
    SetMainForm(nullptr);
}

// A signal (a logout, a timeout, kill) ends the program while a work window
// holds an edit nobody stored. Nobody is there to answer the question, so it
// is not asked: a valid edit is stored, an invalid one is dropped with a line
// in the log, and the program ends instead of waiting.
TEST_F(ChildFormTest, SignalStoresAValidEditDropsAnInvalidOneAndEnds)
{
    struct Case
    {
        const char *name;
        QString typed, stored;
        bool dropped;
    };
    const std::vector<Case> cases = {{"invalid", "", "Berg", true}, {"valid", "Neumann", "Neumann", false}};
    // Static because the message handler is a plain function pointer and cannot capture.
    static QStringList log;
    // Collects every Qt log line; the previous handler is restored after the cases.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        log << text;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // RunProgram runs the main form's event loop. The single shot fires once the loop is
        // running, opens the window with a pending edit of record 1 and raises SIGTERM.
        const int exitCode = RunProgram([&] {
            std::unique_ptr<QWidget> main(TPXMainForm::Create());
            QTimer::singleShot(0, main.get(), [&, owner = main.get()] {
                form = TChildFormAllg::Create<TTestPeopleForm>(owner, MainFormUtil());
                form->ChildDB->locate("IdNr", 1);
                form->ChildDB->edit();
                form->ChildDB->setValue("Name", c.typed);
                // Marks the window as modified, so the close caused by the signal has an edit to
                // deal with.
                form->SetModified(true);
                ::raise(SIGTERM);
            });
            return main;
        });
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(form.isNull()) << "the window closed";
        // The invalid empty name leaves Berg stored; the valid one stores Neumann.
        EXPECT_EQ(valueOf(folder, 1, "Name"), c.stored);
        const QString dropped = log.filter("verworfen").join('|');
        EXPECT_EQ(!dropped.isEmpty(), c.dropped) << log.join('|').toStdString();
        if (c.dropped) {
            // The line about the dropped edit starts with the window's title, Personen.
            EXPECT_TRUE(dropped.startsWith("Personen")) << dropped.toStdString();
            EXPECT_FALSE(log.filter("Name fehlt").isEmpty()) << "the refusal is in the log";
        }
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    }
    qInstallMessageHandler(previous);
    HelpViewer::Quit();
}

// The mail per club: the report goes out as HTML and the clubs of its rows
// get their addresses in the mail list, which goes to the mail windows; a
// failing output stops it with one message and sends nothing.
TEST_F(ChildFormTest, ReportMailsGoToTheClubsOfItsRows)
{
    // Creates the participant, club and address tables in the same folder: address 7 with a mail
    // address, club 10 at that address, and participants 1 to 3 in club 10.
    Database &db = Database::open(folder, true);
    for (const char *name : {"Teiln", "Club", "Adress"})
        db.createTable(*FindTableDef(name), 0);
    Table teiln(folder, "Teiln"), club(folder, "Club"), adress(folder, "Adress");
    for (Table *t : {&teiln, &club, &adress})
        t->open();
    adress.append();
    adress.setValue("IdNr", 7);
    adress.setValue("Name", "Ana");
    adress.setValue("EMail", "ana@a.de");
    adress.post();
    club.append();
    club.setValue("ClubNr", 10);
    club.setValue("Ort", "Aachen");
    club.setValue("AdressIdNr", 7);
    club.post();
    for (int id = 1; id <= 3; ++id) {
        teiln.append();
        teiln.setValue("IdNr", id);
        teiln.setValue("ClubNr", 10);
        teiln.post();
    }
    Table mail;
    mail.setMemoryTable(MailListDef());
    QStringList sent;
    // Replaces the mail sending: it checks the window it is given and collects each mail address
    // in the list.
    SetReportMailSender([&](QWidget *window, Table &list, TRptDocument &) {
        EXPECT_EQ(window, form.data());
        for (list.first(); !list.eof(); list.next())
            sent << list.fieldByName("EMail").asString();
    });
    // Clears the sender when the test ends, even after a failed assertion.
    struct Forget
    {
        ~Forget() { SetReportMailSender({}); }
    } forget;

    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    form->m_report.ShowPublishDialog = false;
    form->ChildDBReport->HTMLFile = m_dir.filePath("meldungen.htm");
    // The report goes out as HTML; the three rows share club 10, so its address goes into the list
    // once.
    form->SendReportEmails(TReportRowKind::Participants, club, mail, adress, teiln);
    EXPECT_TRUE(form->ChildDBReport->PublishAsHTML);
    EXPECT_TRUE(readFileBytes(m_dir.filePath("meldungen.htm")).contains("Adler"));
    EXPECT_EQ(sent, QStringList{"ana@a.de"});
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    sent.clear();
    // An output path in a missing folder stops the sending with one message, and nothing is sent.
    form->ChildDBReport->HTMLFile = m_dir.filePath("fehlt/meldungen.htm");
    form->SendReportEmails(TReportRowKind::Participants, club, mail, adress, teiln);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"EMails senden wurde abgebrochen"});
}

// The interface action asks for the kind and the name, writes the file of
// that kind and uploads only that file; the XML is a valid IOF document.
TEST_F(ChildFormTest, InterfaceFilesOfEveryKindThroughTheDialog)
{
    // Skipped when the IOF files for the XML check are not available.
    SKIP_WITHOUT_IOF_FILES();
    TTestPeopleForm::AllowXML = true;
    struct Reset
    {
        ~Reset() { TTestPeopleForm::AllowXML = false; }
    } reset;
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    // Files of an earlier publish must not go out with the interface file.
    form->ChildDBReport->OutputFiles = {m_dir.filePath("alt.htm")};

    // For each kind, the dialog picks the radio button, the comma delimiter and the file name. XML
    // has no fixed bytes and is checked against the IOF definition instead.
    const struct
    {
        const char *radio;
        const char *file;
        QByteArray expected; // empty: checked as XML below
    } cases[] = {
        {"rb_CSV", "personen.csv", "IdNr,Name\r\n1,Berg\r\n2,Adler\r\n3,Zorn\r\n"},
        {"rb_SSD", "personen.ssd", "IdNrName      \r\n1   Berg      \r\n2   Adler     \r\n3   Zorn      \r\n"},
        {"rb_XML", "personen.xml", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio);
        const QString file = m_dir.filePath(c.file);
        WhenDialogOpens<TInterfaceReportForm>([&](TInterfaceReportForm &dialog) {
            EXPECT_TRUE(dialog.rb_XML->isEnabled());
            dialog.findChild<QRadioButton *>(c.radio)->click();
            dialog.fld_CSVDelimiter->setCurrentIndex(2); // "Komma"
            dialog.fld_Dateiname->setText(file);
            dialog.btn_OK->click();
        });
        form->miInterfaceReportClick();
        const QByteArray bytes = readFileBytes(file);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(bytes, c.expected);
        } else {
            EXPECT_TRUE(bytes.contains("<ShortName>Adler</ShortName>")) << bytes.toStdString();
            EXPECT_EQ(IofDtdErrors(QString::fromLatin1(bytes)), QString());
        }
        // The earlier alt.htm is dropped; only the file just written is to go out.
        EXPECT_EQ(form->ChildDBReport->OutputFiles, QStringList{file});
        EXPECT_EQ(form->ChildDBReport->GetInterfaceFileName(), file);
    }
    // The choices stay with the layout.
    form->miReportEndeClick();
    TRptDocument saved;
    saved.LoadLayout(form->ChildDBReport->LayoutFileName);
    // Ending report mode saves the choices in the layout: the last kind, 2 from the XML case, and
    // the CSV and SSD names. The delimiter choice goes to the program settings.
    EXPECT_EQ(saved.InterfaceType, 2);
    EXPECT_EQ(saved.CSVFile, m_dir.filePath("personen.csv"));
    EXPECT_EQ(saved.SSDFile, m_dir.filePath("personen.ssd"));
    EXPECT_EQ(AppCfg().CSVDelim, 2);

    // A cancelled dialog writes nothing.
    form->miReportClick();
    QFile::remove(m_dir.filePath("personen.xml"));
    // Cancelling the dialog writes no XML file.
    WhenDialogOpens<TInterfaceReportForm>([](TInterfaceReportForm &dialog) { dialog.btn_Abbrechen->click(); });
    form->miInterfaceReportClick();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("personen.xml")));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// A list of groups published as HTML with separate pages: one page per
// group and an index page under the chosen name, all of them to upload.
TEST_F(ChildFormTest, GroupedListPublishedThroughTheDialog)
{
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    // Builds two groups by hand: a header column Gruppe, line layout 1, and for each group a
    // header row and one text row.
    TReportGrid &grid = *form->ChildDBReport;
    TRptLabel group;
    group.Key = "Gruppe";
    group.FieldId = 10;
    group.Left = 0;
    group.Width = 400;
    grid.HeaderColumns.Add("Gruppe", group);
    grid.UseLine(1);
    grid.ClearRows();
    for (const char *title : {"Damen", "Herren"}) {
        QString row;
        grid.NewHeaderRow(row);
        grid.SetHeaderCell(row, title, 0, 10);
        grid.AddHeaderRow(row);
        grid.AddTextRow(QStringLiteral("Läufer der Gruppe %1").arg(title), false);
    }
    grid.PublishAsHTML = false;
    const QString index = m_dir.filePath("ergebnis.htm");
    // The dialog chooses HTML with separate pages under the name ergebnis.htm.
    WhenDialogOpens<TPublishReportForm>([&](TPublishReportForm &dialog) {
        dialog.rb_HTM->click();
        dialog.fld_SeitenTrennen->setChecked(true);
        dialog.fld_Dateiname->setText(index);
        dialog.btn_OK->click();
    });
    form->miPublishReportClick();
    // One page per group, numbered with four digits after the index name, plus the index page that
    // links to them.
    const QStringList pages = {m_dir.filePath("ergebnis_0001.htm"), m_dir.filePath("ergebnis_0002.htm")};
    QStringList written = grid.OutputFiles;
    written.sort();
    EXPECT_EQ(written, (QStringList{index} + pages));
    EXPECT_TRUE(readFileBytes(pages[0]).contains("Damen"));
    EXPECT_FALSE(readFileBytes(pages[0]).contains("Herren"));
    EXPECT_TRUE(readFileBytes(pages[1]).contains("Herren"));
    const QByteArray links = readFileBytes(index);
    EXPECT_TRUE(links.contains("ergebnis_0001.htm") && links.contains("ergebnis_0002.htm")) << links.toStdString();
    EXPECT_TRUE(grid.PublishAsHTML);
    EXPECT_TRUE(grid.HTMLSeparatePages);

    // A name without a folder is refused; the dialog stays until cancelled.
    WhenDialogOpens<TPublishReportForm>([&](TPublishReportForm &dialog) {
        // A bare file name without a folder is refused with the message. The dialog stays open
        // until cancelled, and the HTML name stays the earlier one.
        dialog.fld_Dateiname->setText("ergebnis.htm");
        dialog.btn_OK->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.btn_Abbrechen->click();
    });
    form->miPublishReportClick();
    EXPECT_EQ(messages.texts(), QStringList{"Ordner nicht gefunden"});
    EXPECT_EQ(grid.HTMLFile, index);
}

// Plays the layout editor: the user sets the zoom and closes it.
class EditorStandIn : public QDialog
{
public:
    EditorStandIn(QWidget *owner, TRptDocument &grid) : QDialog(owner), m_grid(grid) {}
    // Replaces the editor's modal run: notes whether the layout file exists and whether the owner
    // is hidden, saves zoom 80 to the file and returns Accepted.
    int exec() override
    {
        sawFile = QFileInfo::exists(m_grid.LayoutFileName);
        ownerHidden = parentWidget() && !parentWidget()->isVisible();
        m_grid.Zoom = 80;
        m_grid.SaveLayout(m_grid.LayoutFileName);
        return QDialog::Accepted;
    }
    static inline bool sawFile = false;
    static inline bool ownerHidden = false;

private:
    TRptDocument &m_grid;
};

TEST_F(ChildFormTest, EditedLayoutIsAppliedWhenTheEditorCloses)
{
    RegisterReportDialog("TReportEditorForm", [](QWidget *owner, TRptDocument &grid, bool) -> QDialog * {
        return new EditorStandIn(owner, grid);
    });
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    EXPECT_TRUE(form->miReportLayout->isEnabled());
    // The window hides while the editor runs and shows again afterwards. It then takes the saved
    // zoom 80 into the report and the field, with Switching reset.
    form->miReportLayoutClick();
    EXPECT_TRUE(EditorStandIn::sawFile);
    EXPECT_TRUE(EditorStandIn::ownerHidden);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ChildDBReport->Zoom, 80);
    EXPECT_EQ(form->fld_ZoomFaktor->value(), 80);
    EXPECT_FALSE(form->Switching);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    ClearFormRegistry();
}

TEST_F(ChildFormTest, LabelsArePrintedFromTheReportRows)
{
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    form->m_report.ShowLabelDialog = false;

    // A label layout file that does not exist gives its message.
    form->Reports().LabelLayoutFile = m_dir.filePath("fehlt.lmf");
    form->PrintLabels();
    EXPECT_EQ(messages.texts(), QStringList{"Das Layout konnte nicht geladen werden."});

    const QString lmf = m_dir.filePath("namen.lmf");
    {
        // A 2 by 4 layout with one field for field number 1, the field FillLabel fills with the
        // name.
        TLabelLayout layout;
        layout.Name = "Namen";
        layout.Cols = 2;
        layout.Rows = 4;
        auto field = std::make_unique<TLabelFeld>();
        field->X = 5;
        field->Y = 10;
        field->FieldNr = 1;
        layout.Fields.push_back(std::move(field));
        layout.Save(lmf);
    }
    const QString pdf = m_dir.filePath("etiketten.pdf");
    PdfPrinter printer(pdf);
    form->Reports().LabelLayoutFile = lmf;
    form->PrintLabels();
    // After printing, no label print-out is kept, and no second message came.
    EXPECT_EQ(form->Reports().LabelPrintOut(), nullptr);
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(readFileBytes(pdf).startsWith("%PDF"));
}

// "Etiketten" of a report without label rows asks for no PDF file and writes
// none; asked for by hand (the label dialog shown), it says why.
TEST_F(ChildFormTest, LabelsOfAReportWithoutRowsAskNothingAndSaySo)
{
    // Skipped where a printer is installed, since the expectations hold only for the program's PDF
    // printer.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "the program's printer is an installed one here";
    {
        Table t(folder, "People");
        t.open();
        // Deletes every record, so the report has no label rows.
        while (!t.isEmpty()) {
            t.first();
            t.deleteRecord();
        }
    }
    const QStringList shipped = InstallDefaultLabelLayouts();
    ASSERT_FALSE(shipped.isEmpty());
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    struct Case
    {
        const char *name;
        bool dialog;
        QStringList told;
    };
    const std::vector<Case> cases = {
        {"by hand", true, {"Es sind keine Etiketten zu drucken."}},
        {"without the dialog", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form->m_report.ShowLabelDialog = c.dialog;
        form->Reports().LabelLayoutFile = shipped.first();
        if (c.dialog)
            WhenDialogOpens<TDWLabelPrintDialog>([](TDWLabelPrintDialog &d) { d.btn_OKClick(); });
        ModalWatch<QFileDialog> fileDialogs;
        // Both cases report Printed and open no file dialog; only the case with the dialog says
        // there are no labels.
        EXPECT_EQ(int(form->PrintLabels()), int(TPrintOutcome::Printed));
        fileDialogs.stop();
        EXPECT_TRUE(fileDialogs.seen.isEmpty());
        EXPECT_EQ(messages.texts(), c.told);
        messages.shown.clear();
    }
}

// Print and labels tell their caller how they ended, so a window that
// prints on its own schedule knows whether its rows reached the paper: the
// user's "no", a printer that cannot be used and a missing label layout are
// no print.
TEST_F(ChildFormTest, PrintAndLabelsSayHowTheyEnded)
{
    enum class Action { Print, Labels };
    struct Case
    {
        const char *name;
        Action action;
        bool dialogCancelled; // else no dialog
        bool usablePrinter;
        bool layoutThere;
        TPrintOutcome expected;
    };
    // The unusable printer writes into a folder that does not exist; the missing-layout case
    // points at a file that is not there.
    const std::vector<Case> cases = {
        {"print", Action::Print, false, true, true, TPrintOutcome::Printed},
        {"print dialog cancelled", Action::Print, true, true, true, TPrintOutcome::Cancelled},
        {"print to an unusable printer", Action::Print, false, false, true, TPrintOutcome::Failed},
        {"labels", Action::Labels, false, true, true, TPrintOutcome::Printed},
        {"label dialog cancelled", Action::Labels, true, true, true, TPrintOutcome::Cancelled},
        {"labels without their layout", Action::Labels, false, true, false, TPrintOutcome::Failed},
        {"labels to an unusable printer", Action::Labels, false, false, true, TPrintOutcome::Failed},
    };
    const QString lmf = m_dir.filePath("namen.lmf");
    {
        TLabelLayout layout;
        layout.Name = "Namen";
        layout.Cols = 2;
        layout.Rows = 4;
        auto field = std::make_unique<TLabelFeld>();
        field->FieldNr = 1;
        layout.Fields.push_back(std::move(field));
        layout.Save(lmf);
    }
    open();
    form->miReportClick();
    ASSERT_TRUE(form->InReportMode());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = c.usablePrinter ? m_dir.filePath(QString::fromLatin1(c.name) + ".pdf")
                                            : m_dir.filePath("kein/Ordner/da.pdf");
        PdfPrinter printer(pdf);
        // Dialogs are shown only in the cancelled cases, where the callback rejects them.
        form->m_report.ShowPrintDialog = form->m_report.ShowLabelDialog = c.dialogCancelled;
        form->Reports().LabelLayoutFile = c.layoutThere ? lmf : m_dir.filePath("fehlt.lmf");
        if (c.dialogCancelled && c.action == Action::Print)
            WhenDialogOpens<TDWPrintDialog>([](TDWPrintDialog &d) { d.reject(); });
        if (c.dialogCancelled && c.action == Action::Labels)
            WhenDialogOpens<TDWLabelPrintDialog>([](TDWLabelPrintDialog &d) { d.reject(); });
        const TPrintOutcome outcome = c.action == Action::Print ? form->Reports().Print() : form->PrintLabels();
        EXPECT_EQ(int(outcome), int(c.expected));
        // A PDF exists only when something was printed, and a message appears only on failure.
        EXPECT_EQ(QFileInfo::exists(pdf), c.expected == TPrintOutcome::Printed);
        EXPECT_EQ(messages.shown.isEmpty(), c.expected != TPrintOutcome::Failed)
            << messages.texts().join('|').toStdString();
        messages.shown.clear();
    }
}

} // namespace

#include "ChildFormTest.moc"
