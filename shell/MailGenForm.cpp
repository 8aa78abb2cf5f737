/*
 * Builds the mail dialog. At construction it reads the address, club and participant tables into
 * one list of addresses, each with a type: 1 for a participant, 2 for a club. The type radio
 * buttons fill the table with the rows of one type, all preselected. Generating turns the selected
 * rows, in table order, into a mailto link with the chosen To, CC or BCC field, and passes it to
 * OpenLink, which tests can replace.
 */
#include "shell/MailGenForm.h"

#include "controls/HelpContext.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

std::function<bool(const QString &)> &TMailGenForm::OpenLink()
{
    // Built once, on the first call. Callers get a reference, so assigning to it swaps the handler
    // for every later click. StrictMode parsing leaves a malformed link invalid rather than
    // repairing it.
    static std::function<bool(const QString &)> open = [](const QString &link) {
        return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
    };
    return open;
}

TMailGenForm::TMailGenForm(QWidget *owner, const QString &wkDatabase) : QDialog(owner)
{
    setObjectName(QStringLiteral("TMailGenForm"));
    setWindowTitle(MLTranslate(QStringLiteral("EMails erzeugen")));
    setProperty("HelpContext", 1170);
    fr_Adressen = new QTableWidget(0, 3, this);
    fr_Adressen->setObjectName(QStringLiteral("fr_Adressen"));
    fr_Adressen->setHorizontalHeaderLabels({MLTranslate("Name"), MLTranslate("EMail"), MLTranslate("Verein")});
    fr_Adressen->setSelectionBehavior(QAbstractItemView::SelectRows);
    fr_Adressen->setSelectionMode(QAbstractItemView::MultiSelection);
    fr_Adressen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fr_Adressen->verticalHeader()->hide();
    fr_Adressen->setMinimumWidth(420);
    // Each pair of choices lives in its own group box, so the two choices
    // do not exclude each other.
    auto *kind = new QGroupBox(MLTranslate(QStringLiteral("Auswahl")), this);
    auto *as = new QGroupBox(MLTranslate(QStringLiteral("Empfänger als")), this);
    rb_TypClub = new QRadioButton(MLTranslate(QStringLiteral("&Vereine")), kind);
    rb_TypTeiln = new QRadioButton(MLTranslate(QStringLiteral("&Teilnehmer")), kind);
    rb_TypClub->setChecked(true);
    fld_An = new QRadioButton(QLatin1Char('&') + MLTranslate(QStringLiteral("EMail_To:")), as);
    fld_CC = new QRadioButton(QLatin1Char('&') + MLTranslate(QStringLiteral("EMail_CC:")), as);
    fld_BCC = new QRadioButton(QLatin1Char('&') + MLTranslate(QStringLiteral("EMail_BCC:")), as);
    fld_BCC->setChecked(true);
    connect(rb_TypClub, &QRadioButton::clicked, this, &TMailGenForm::rb_TypClick);
    connect(rb_TypTeiln, &QRadioButton::clicked, this, &TMailGenForm::rb_TypClick);

    auto *kindLayout = new QVBoxLayout(kind);
    kindLayout->addWidget(rb_TypClub);
    kindLayout->addWidget(rb_TypTeiln);
    auto *asLayout = new QVBoxLayout(as);
    for (QRadioButton *b : {fld_An, fld_CC, fld_BCC})
        asLayout->addWidget(b);
    btn_OK = new QPushButton(MLTranslate(QStringLiteral("&Erzeugen")), this);
    btn_OK->setDefault(true);
    auto *close = new QPushButton(MLTranslate(QStringLiteral("&Schließen")), this);
    auto *help = new QPushButton(MLTranslate(QStringLiteral("&Hilfe")), this);
    connect(btn_OK, &QPushButton::clicked, this, &TMailGenForm::btn_OKClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(help, 1170);
    auto *side = new QVBoxLayout;
    side->addWidget(kind);
    side->addWidget(as);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(fr_Adressen, 1);
    top->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Without a database the list stays empty, but the dialog still opens.
    if (!wkDatabase.isEmpty()) {
        Table adress(wkDatabase, QStringLiteral("Adress")), club(wkDatabase, QStringLiteral("Club")),
            teiln(wkDatabase, QStringLiteral("Teiln"));
        adress.open();
        club.open();
        teiln.open();
        FillAddresses(adress, club, teiln);
    }
    // Fills the table for the starting choice, clubs.
    rb_TypClick();
}

void TMailGenForm::FillAddresses(Table &adress, Table &club, Table &teiln)
{
    // Skips null or non-positive ids, ids with no address record, and addresses whose EMail is
    // blank. The club text stays empty when the club number is not found.
    auto add = [&](const QVariant &id, int clubNr, int type) {
        if (id.isNull() || id.toInt() <= 0)
            return;
        if (!adress.locate(QStringLiteral("IdNr"), id.toInt()))
            return;
        const QString mail = adress.value(QStringLiteral("EMail")).toString();
        if (mail.trimmed().isEmpty())
            return;
        QString clubText;
        if (club.locate(QStringLiteral("ClubNr"), clubNr))
            clubText = ClubNameOrtAbk(club);
        m_all << Address{id.toInt(), adress.value(QStringLiteral("Name")).toString(), mail, clubText, type};
    };
    // Participants are added first, so after the stable sort they come before clubs that share the
    // same id.
    for (teiln.first(); !teiln.eof(); teiln.next())
        add(teiln.value(QStringLiteral("AdressIdNr")), teiln.value(QStringLiteral("ClubNr")).toInt(), 1);
    // The three address links of each club are read into a list first, so the walk over the club
    // table has ended before add calls club.locate on it.
    QList<QPair<QVariantList, int>> clubs;
    for (club.first(); !club.eof(); club.next())
        clubs << qMakePair(QVariantList{club.value(QStringLiteral("AdressIdNr")),
                                        club.value(QStringLiteral("AdressIdNr2")),
                                        club.value(QStringLiteral("AdressIdNr3"))},
                           club.value(QStringLiteral("ClubNr")).toInt());
    for (const auto &[links, clubNr] : clubs)
        for (const QVariant &link : links)
            add(link, clubNr, 2);
    // Sorting by address id keeps equal ids in insertion order, and repeats are not merged.
    // Address 7, found both as a participant and as a club, stays as two rows, with the
    // participant row first.
    std::stable_sort(m_all.begin(), m_all.end(), [](const Address &a, const Address &b) { return a.IdNr < b.IdNr; });
}

void TMailGenForm::rb_TypClick()
{
    // Teilnehmer checked means type 1; otherwise type 2, for clubs.
    const int type = rb_TypTeiln->isChecked() ? 1 : 2;
    // m_shown maps each table row to its index in m_all. With types 1, 2, 2 and clubs chosen, rows
    // 0 and 1 point to entries 1 and 2.
    m_shown.clear();
    fr_Adressen->setRowCount(0);
    for (int i = 0; i < m_all.size(); ++i) {
        if (m_all[i].AdrTyp != type)
            continue;
        const int row = fr_Adressen->rowCount();
        fr_Adressen->insertRow(row);
        fr_Adressen->setItem(row, 0, new QTableWidgetItem(m_all[i].Name));
        fr_Adressen->setItem(row, 1, new QTableWidgetItem(m_all[i].EMail));
        fr_Adressen->setItem(row, 2, new QTableWidgetItem(m_all[i].ClubNr));
        m_shown << i;
    }
    fr_Adressen->resizeColumnsToContents();
    // Every shown row starts selected.
    fr_Adressen->selectAll();
}

QString TMailGenForm::BuildMailTo() const
{
    QStringList addresses;
    QList<int> rows;
    for (const QModelIndex &index : fr_Adressen->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows follows the order of selection; sorting puts the addresses in table order.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        addresses << m_all[m_shown[row]].EMail;
    // BCC unless To or CC is checked.
    const MailToField field = fld_An->isChecked() ? MailToField::To
                              : fld_CC->isChecked() ? MailToField::CC
                                                    : MailToField::BCC;
    return ::BuildMailTo(field, addresses);
}

void TMailGenForm::btn_OKClick()
{
    // With nothing selected, no link is built or opened.
    if (fr_Adressen->selectionModel()->selectedRows().isEmpty()) {
        ShowError(MLTranslate(QStringLiteral("Keine Adresse ausgewählt")));
        return;
    }
    OpenLink()(BuildMailTo());
}
