/*
 * Builds the participant search dialog and runs its OK step. The constructor takes the mode from
 * the participant table's current index name and shows only the input that mode needs. It fills
 * the category or club list from separate copies of kat and club, and pre-fills the input from the
 * participant the table stands on. btn_OKClick reads the visible input, checks it with
 * SuchTeilnInputProblem, moves m_teiln with SearchTeiln and closes the dialog with accept.
 */
#include "entries/SuchTeilnForm.h"

#include "controls/DWEdit.h"
#include "core/LookupTexts.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "controls/DialogHelp.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The records of `like`'s table in the order given, as text and number.
void fillLookup(QComboBox *box, const Table &like, const QString &index, const QString &key,
                const std::function<QString(const Table &)> &text)
{
    // A separate table set up like `like` is read, so the caller's kat or club cursor stays where
    // it is; its filter is cleared and the given index sets the order of the list.
    Table list;
    CloneTableSettings(like, list);
    list.setIndexName(index);
    list.clearFilter();
    list.open();
    for (list.first(); !list.eof(); list.next())
        box->addItem(text(list), list.fieldByName(key).asInteger());
    list.close();
}

QString groupCaption(SuchTeilnMode mode)
{
    // In mode None the caption is empty, but the group box is hidden in that mode anyway.
    switch (mode) {
    case SuchTeilnMode::Kategorie: return QStringLiteral("Wählen Sie die Kategorie");
    case SuchTeilnMode::Verein: return QStringLiteral("Wählen Sie den Verein");
    case SuchTeilnMode::StartNr: return QStringLiteral("Geben Sie die Startnummer ein");
    case SuchTeilnMode::SIKarte: return QStringLiteral("Geben Sie die SI-Kartennummer ein");
    case SuchTeilnMode::DBIdNr: return QStringLiteral("Geben Sie den Anfang der Datenbank-Id ein");
    case SuchTeilnMode::Name: return QStringLiteral("Geben Sie den Anfang des Namens ein");
    case SuchTeilnMode::None: break;
    }
    return {};
}

} // namespace

// m_mode is computed from m_cardField, so m_cardField must be set first; members are initialised
// in declaration order, and the header declares m_cardField before m_mode.
TSuchTeilnForm::TSuchTeilnForm(QWidget *owner, int stage, Table &kat, Table &club, Table &teiln)
    : QDialog(owner), m_teiln(teiln), m_cardField(SIKartenFieldName(stage)),
      m_mode(SuchTeilnModeFor(teiln.indexName(), m_cardField))
{
    setWindowTitle(QStringLiteral("Suche Teilnehmer"));
    setProperty("HelpContext", 1041);
    auto *layout = new QVBoxLayout(this);
    grp_Suche = new QGroupBox(groupCaption(m_mode), this);
    auto *inner = new QVBoxLayout(grp_Suche);
    fld_KatKurz = new QComboBox(grp_Suche);
    fld_Club = new QComboBox(grp_Suche);
    fld_StartNr = new TDWIntegerEdit(grp_Suche);
    fld_StartNr->setTypingLimit(8);
    fld_Name = new QLineEdit(grp_Suche);
    // A database id can be typed with at most 8 characters, a name with 24.
    fld_Name->setMaxLength(m_mode == SuchTeilnMode::DBIdNr ? 8 : 24);
    for (QWidget *w : std::initializer_list<QWidget *>{fld_KatKurz, fld_Club, fld_StartNr, fld_Name})
        inner->addWidget(w);
    fld_KatKurz->setVisible(m_mode == SuchTeilnMode::Kategorie);
    fld_Club->setVisible(m_mode == SuchTeilnMode::Verein);
    // Start and card numbers share the one integer field; btn_OKClick reads it in both modes.
    fld_StartNr->setVisible(m_mode == SuchTeilnMode::StartNr || m_mode == SuchTeilnMode::SIKarte);
    fld_Name->setVisible(m_mode == SuchTeilnMode::Name || m_mode == SuchTeilnMode::DBIdNr);
    grp_Suche->setVisible(m_mode != SuchTeilnMode::None);
    layout->addWidget(grp_Suche);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TSuchTeilnForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(fld_Name, &QLineEdit::returnPressed, this, &TSuchTeilnForm::btn_OKClick);
    connect(fld_StartNr, &QLineEdit::returnPressed, this, &TSuchTeilnForm::btn_OKClick);

    // The input is pre-filled only when the table is open and has a record to read.
    const bool onRecord = teiln.active() && !teiln.isEmpty();
    // A null field reads as -1, which matches no list item in findData, so setCurrentIndex(-1)
    // leaves the list with nothing selected.
    const auto intOf = [&teiln](const QString &field) {
        const Field &f = teiln.fieldByName(field);
        return f.isNull() ? -1 : f.asInteger();
    };
    // An engine error while the lists are read is shown with the table's name; the dialog still
    // opens, with the list filled as far as reading got.
    try {
        if (m_mode == SuchTeilnMode::Kategorie) {
            fillLookup(fld_KatKurz, kat, QStringLiteral("KatKurz"), QStringLiteral("KatNr"),
                       [](const Table &t) { return t.fieldByName(QStringLiteral("KatKurz")).asString(); });
            if (onRecord)
                fld_KatKurz->setCurrentIndex(fld_KatKurz->findData(intOf(QStringLiteral("KatNr"))));
        } else if (m_mode == SuchTeilnMode::Verein) {
            fillLookup(fld_Club, club, QStringLiteral("OrtAbk"), QStringLiteral("ClubNr"),
                       [](const Table &t) { return ClubNameOrtAbk(t); });
            if (onRecord)
                fld_Club->setCurrentIndex(fld_Club->findData(intOf(QStringLiteral("ClubNr"))));
        }
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    }
    if (onRecord) {
        if (m_mode == SuchTeilnMode::StartNr || m_mode == SuchTeilnMode::SIKarte) {
            const int n = intOf(m_mode == SuchTeilnMode::StartNr ? QStringLiteral("StartNr") : m_cardField);
            // A number of 0 or below, including a null field read as -1, leaves the field empty
            // instead of showing it.
            fld_StartNr->setText(n > 0 ? QString::number(n) : QString());
        } else if (m_mode == SuchTeilnMode::DBIdNr) {
            fld_Name->setText(teiln.fieldByName(QStringLiteral("DBIdNr")).asString());
        } else if (m_mode == SuchTeilnMode::Name) {
            fld_Name->setText(GetPersonName(teiln, 1, QString()));
        }
    }
    resize(320, sizeHint().height());
}

TSuchTeilnForm::~TSuchTeilnForm() = default;

void TSuchTeilnForm::btn_OKClick()
{
    QString entry;
    switch (m_mode) {
    // The key number of the selected item, as text; with nothing selected the data is invalid and
    // the text is empty.
    case SuchTeilnMode::Kategorie: entry = fld_KatKurz->currentData().toString(); break;
    case SuchTeilnMode::Verein: entry = fld_Club->currentData().toString(); break;
    case SuchTeilnMode::StartNr:
    case SuchTeilnMode::SIKarte: entry = fld_StartNr->text(); break;
    case SuchTeilnMode::DBIdNr:
    case SuchTeilnMode::Name: entry = fld_Name->text(); break;
    case SuchTeilnMode::None: break;
    }
    // SuchTeilnInputProblem only objects in the number and text modes; in the list modes it
    // returns empty.
    const QString problem = SuchTeilnInputProblem(m_mode, entry);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    // An empty choice in a list mode leaves the dialog open and searches nothing.
    if ((m_mode == SuchTeilnMode::Kategorie || m_mode == SuchTeilnMode::Verein) && entry.isEmpty())
        return;
    // Only card mode can return false; the table then stands on the nearest card number, the
    // message is shown, and the dialog still closes with accept.
    if (!SearchTeiln(m_teiln, m_mode, entry, m_cardField))
        ShowError(QStringLiteral("Kein Läufer mit dieser SI-Karte gefunden"));
    accept();
}
