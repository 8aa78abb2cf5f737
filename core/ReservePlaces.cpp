/*
 * Appends a reserve participant inside one transaction and returns its new IdNr, cancelling the
 * unposted record and rethrowing when any step fails.
 */
#include "core/ReservePlaces.h"

#include "core/MLTranslator.h"
#include "core/RecordInit.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/Table.h"

int AddReserveTeiln(Table &teiln)
{
    teiln.refresh();

    Transaction transaction(teiln);
    try {
        teiln.append();
        InitTeilnDefaults(teiln);
        teiln.setValue(QStringLiteral("KatNr"), ReservePlace::KatNr);
        teiln.setValue(QStringLiteral("ClubNr"), -1);
        teiln.setValue(QStringLiteral("Name"), MLTranslate(QStringLiteral("Reserve")));
        teiln.setValue(QStringLiteral("IdNr"), NextFreeNumber(teiln, QString(), 1));
        teiln.post();
        transaction.commit();
    } catch (...) {
        // A failure after post leaves the table in neither state, so cancel is skipped and the
        // exception simply goes on to the caller.
        if (teiln.state() == TableState::Insert || teiln.state() == TableState::Edit)
            teiln.cancel();
        throw;
    }
    // Read from the posted record, before the refresh below.
    const int id = FieldAsInt(teiln.fieldByName(QStringLiteral("IdNr")));
    teiln.refresh();
    return id;
}
