#pragma once

#include "platform/MailMessage.h"
#include "platform/Table.h"

#include <QDialog>

class QRadioButton;
class QTableWidget;
class QPushButton;

// Collects the e-mail addresses of the competition's clubs or participants
// and hands a mailto link with the chosen ones to the desktop's mail program.
class TMailGenForm : public QDialog
{
    Q_OBJECT
public:
    // A row of the address list: AdrTyp 1 participant, 2 club.
    struct Address
    {
        int IdNr = 0;
        QString Name;
        QString EMail;
        QString ClubNr; // the club text, or empty
        int AdrTyp = 0;
    };

    // wkDatabase: the open competition's database (WKDatabase()).
    TMailGenForm(QWidget *owner, const QString &wkDatabase);

    QTableWidget *fr_Adressen;
    QRadioButton *rb_TypClub;
    QRadioButton *rb_TypTeiln;
    QRadioButton *fld_An;
    QRadioButton *fld_CC;
    QRadioButton *fld_BCC;
    QPushButton *btn_OK;

    const QList<Address> &Addresses() const { return m_all; }
    // The link for the chosen rows, in the order they were chosen.
    QString BuildMailTo() const;
    void btn_OKClick();
    void rb_TypClick();

    // Where the link goes (tests replace the desktop).
    static std::function<bool(const QString &link)> &OpenLink();

private:
    void FillAddresses(Table &adress, Table &club, Table &teiln);

    QList<Address> m_all;
    QList<int> m_shown; // indices into m_all
};
