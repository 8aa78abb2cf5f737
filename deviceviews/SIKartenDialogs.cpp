/*
 * Number prompts and the punch list for card handling. Both prompts run one modal number form,
 * centred over the dialog owner, with a digit limit.
 */
#include "deviceviews/SIKartenDialogs.h"

#include "platform/widgets/Application.h"
#include "core/SIKarten.h"

#include "controls/DWEdit.h"
#include "controls/NummernForm.h"

#include <QApplication>
#include <QListWidget>

namespace {
int askNumber(int value, const QString &label, const QString &caption, int digits)
{
    QWidget *owner = DialogOwner();
    TNummernForm form(owner, value, label, caption);
    form.fld_Nummer->setTypingLimit(digits);
    if (owner)
        form.move(owner->geometry().center() - form.rect().center());
    // Cancelling returns -1 whatever the form holds.
    return form.exec() == QDialog::Accepted ? form.Value() : -1;
}
} // namespace

int AskOwnerStartNo(int startNo, qint32 cardNumber)
{
    // Start numbers accept up to 5 digits; card numbers accept up to 8.
    return askNumber(startNo, OwnerStartNoLabel(cardNumber), OwnerStartNoCaption(startNo, cardNumber), 5);
}

int AskSICardNo(int cardNo)
{
    return askNumber(cardNo, QStringLiteral("Geben Sie die SI-Kartennummer ein:"), QStringLiteral("Suche SI-Karte"), 8);
}

void FillPunchList(const TSITeilnSatz &card, QListWidget *list)
{
    const int selected = list->currentRow();
    list->clear();
    list->addItems(card.PunchListLines());
    // The old row is restored if it is still in range; otherwise the last row is selected, which
    // is -1 for an empty list.
    list->setCurrentRow(selected >= 0 && selected < list->count() ? selected : list->count() - 1);
}
