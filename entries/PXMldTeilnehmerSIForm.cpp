#include "entries/PXMldTeilnehmerSIForm.h"

#include "controls/DWDBGrid.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "devices/SIDriverView.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

TPXMldTeilnehmerSIForm::TPXMldTeilnehmerSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXMldTeilnehmerForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Meldungen (SPORTident)"));
    SITeilnDB = new Table(this);
    SITeilnDB->setObjectName(QStringLiteral("SITeilnDB"));

    if (auto *top = findChild<QWidget *>(QStringLiteral("TopPanel"))) {
        LEDPanel = new QWidget(top);
        LEDPanel->setObjectName(QStringLiteral("LEDPanel"));
        auto *led = new QHBoxLayout(LEDPanel);
        led->setContentsMargins(0, 0, 0, 0);
        if (auto *row = qobject_cast<QBoxLayout *>(top->layout()))
            row->insertWidget(row->count() - 1, LEDPanel);
    }

    QMenu *si = mn_Bearbeiten->addMenu(QStringLiteral("SPORTident"));
    QAction *start = si->addAction(QStringLiteral("Starten"));
    start->setObjectName(QStringLiteral("miSIRestart"));
    connect(start, &QAction::triggered, this, [this] { miSIRestartClick(); });
    QAction *cfg = si->addAction(QStringLiteral("Einstellen"));
    cfg->setObjectName(QStringLiteral("miCommCfg"));
    connect(cfg, &QAction::triggered, this, [this] { miSICommCfgClick(); });
    const auto tool = [this](const char *name, const QString &text, const QString &hint, QAction *target) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        mntb_bearbeiten->insertAction(tbHilfeKontext, a);
    };
    tool("tbSIRestart", QStringLiteral("Starten"), QStringLiteral("SI-Lesestation starten"), start);
    tool("tbCommCfg", QStringLiteral("Einstellen"), QStringLiteral("Einstellungen fuer die serielle Schnittstelle"),
         cfg);

    Treiber = new TSIV3LeseTreiber(this);
    Treiber->ComPort->LoadPortSettings();
    connect(Treiber, &TAESTreiber::WM_SIDATA, this, [this] { WMSIData(); });
}

TPXMldTeilnehmerSIForm::~TPXMldTeilnehmerSIForm()
{
    delete m_view;
    Treiber->ClosePort();
}

void TPXMldTeilnehmerSIForm::AssignTables()
{
    TPXMldTeilnehmerForm::AssignTables();
    SITeilnDB->setTableName(QStringLiteral("SITeiln"));
    WKDaten().SetWKDatabase(*SITeilnDB);
}

void TPXMldTeilnehmerSIForm::OpenTables()
{
    TPXMldTeilnehmerForm::OpenTables();
    OpenTable(*SITeilnDB);
}

void TPXMldTeilnehmerSIForm::InitForm()
{
    TPXMldTeilnehmerForm::InitForm();
    m_view = new TSIDriverView(Treiber, this);
    if (LEDPanel)
        m_view->AttachLED(LEDPanel);
    // Only the card number is wanted: a card 6 is not read block by block.
    Treiber->BlockSet.clear();
    LastCardNumber = 0;
}

void TPXMldTeilnehmerSIForm::CloseTables()
{
    Treiber->ClosePort();
    CloseTable(*SITeilnDB);
    TPXMldTeilnehmerForm::CloseTables();
}

void TPXMldTeilnehmerSIForm::miSIRestartClick() { Treiber->StartStation(); }

void TPXMldTeilnehmerSIForm::miSICommCfgClick()
{
    if (m_view)
        m_view->ConfigurePort();
}

void TPXMldTeilnehmerSIForm::WMSIData()
{
    // Every card read is applied in its order: cards that queued while the
    // window was busy fill the rows after each other.
    QList<qint32> numbers;
    while (auto card = Treiber->CardList.TakeFirst())
        numbers << card->CardNumber;
    for (qint32 number : numbers) {
        LastCardNumber = number;
        ApplySICardNo(number);
    }
}

void TPXMldTeilnehmerSIForm::ApplySICardNo(qint32 cardNumber)
{
    const QString cardField = StageField("SIKartenNr", Stage);
    const bool browsing = ChildDB->state() == TableState::Browse;
    try {
        if (browsing) {
            if (ChildDB->isEmpty())
                return;
            ChildDB->edit();
        }
        const int column = ChildDBGrid->FindColumn(cardField);
        if (column >= 0 && ChildDBGrid->currentIndex().isValid())
            ChildDBGrid->setCurrentIndex(ChildDBGrid->model()->index(ChildDBGrid->currentIndex().row(), column));
        ChildDB->setValue(cardField, cardNumber);
        if (browsing) {
            miPostClick();
            ChildDB->next();
        }
    } catch (const SilentAbort &) {
        // The check has said what is wrong; the row stays open with the number.
    }
    Treiber->Acknowledge(true);
}
