/*
 * Links a SPORTident reading station to the participant entry form, so that the number of each
 * card read is written into the current row's card field for the current stage. The constructor
 * creates the station, adds its commands to the edit menu and toolbar, and routes its cardsRead
 * signal to WMSIData. The table overrides wrap the base class: the SI table is named and opened
 * after the base tables, and on close the reader's port is shut before the SI table and the base
 * tables close. ApplySICardNo stores and advances a row that was only shown, but only sets the
 * number in a row being edited.
 */
#include "entries/PXMldTeilnehmerSIForm.h"

#include "deviceviews/DeviceStation.h"

#include "controls/DWDBGrid.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QAction>

TPXMldTeilnehmerSIForm::TPXMldTeilnehmerSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXMldTeilnehmerForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Meldungen (SPORTident)"));
    SITeilnDB = NewTable("SITeilnDB");

    Station = new TSIStation(this, FormatPanel);
    Station->AddCommands(mn_Bearbeiten, QStringLiteral("SPORTident"), mntb_bearbeiten, tbHilfeKontext,
                         QStringLiteral("SI-Lesestation starten"));
    // The station's driver is kept for direct use: clearing its block set, closing the port and
    // acknowledging each card.
    Treiber = Station->Treiber;
    connect(Station, &TSIStation::cardsRead, this, [this] { WMSIData(); });
}

TPXMldTeilnehmerSIForm::~TPXMldTeilnehmerSIForm()
{
    delete Station;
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
    Station->Attach();
    // Only card numbers are read: a card 6 is queued without reading its blocks.
    Treiber->BlockSet.clear();
    // LastCardNumber starts at zero each time the form is initialised.
    LastCardNumber = 0;
}

void TPXMldTeilnehmerSIForm::CloseTables()
{
    // The port closes first, ahead of the SI table and the base tables.
    Treiber->ClosePort();
    CloseTable(*SITeilnDB);
    TPXMldTeilnehmerForm::CloseTables();
}

void TPXMldTeilnehmerSIForm::miSIRestartClick() { Station->Start(); }

void TPXMldTeilnehmerSIForm::miSICommCfgClick() { Station->ConfigurePort(); }

void TPXMldTeilnehmerSIForm::WMSIData()
{
    // Every card read is applied in its order: cards that queued while the
    // window was busy fill the rows after each other.
    for (const TControlCard &card : Station->TakeCards()) {
        // After a batch, LastCardNumber holds the number of the last card in it.
        LastCardNumber = card.CardNumber;
        ApplySICardNo(card.CardNumber);
    }
}

void TPXMldTeilnehmerSIForm::ApplySICardNo(qint32 cardNumber)
{
    // The card field depends on the stage, so the same card column is not used for every stage.
    const QString cardField = StageField("SIKartenNr", Stage);
    // The state is taken before edit() runs, so the branch after setValue knows whether this call
    // opened the row and must post it.
    const bool browsing = ChildDB->state() == TableState::Browse;
    try {
        if (browsing) {
            // An empty table in browse mode takes no number, and this return also skips the
            // acknowledge at the end.
            if (ChildDB->isEmpty())
                return;
            ChildDB->edit();
        }
        // The grid's current cell moves to the card column of the same row, if that column exists
        // and a cell is current.
        const int column = ChildDBGrid->FindColumn(cardField);
        if (column >= 0 && ChildDBGrid->currentIndex().isValid())
            ChildDBGrid->setCurrentIndex(ChildDBGrid->model()->index(ChildDBGrid->currentIndex().row(), column));
        ChildDB->setValue(cardField, cardNumber);
        if (browsing) {
            // miPostClick runs the entry checks. If it raises SilentAbort, next() is skipped and
            // the row stays in edit mode with the number in it.
            miPostClick();
            ChildDB->next();
        }
    } catch (const SilentAbort &) {
        // The check has said what is wrong; the row stays open with the number.
    }
    // The reader is acknowledged both after success and after a SilentAbort. Any other exception
    // leaves this function before the acknowledge.
    Treiber->Acknowledge(true);
}
