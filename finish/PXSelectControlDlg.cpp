/*
 * Builds the dialog in which the office checks the timing points the speaker window shows for one
 * category. The constructor reads the category's long name and its checkable points, one list row
 * each. OK passes every row's text and check state to SaveControls, but only when CheckMax accepts
 * the number of checked rows. A database error during loading leaves the list as far as it was
 * filled; a database error during saving keeps the dialog open.
 */
#include "finish/PXSelectControlDlg.h"

#include "finish/SpeakerControls.h"

#include "controls/DialogHelp.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TPXSelectControlForm::TPXSelectControlForm(QWidget *owner, int stage, const QString &folder, int katNr)
    : QDialog(owner), m_folder(folder), m_katNr(katNr)
{
    setObjectName(QStringLiteral("TPXSelectControlForm"));
    setWindowTitle(MLTranslate(QStringLiteral("Wähle Zwischenzeiten")));
    setProperty("HelpContext", 5100); // the speaker window's section says how to choose
    // Without the close-button hint, the title bar shows no close button, so the dialog is left
    // through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *katLabel = new QLabel(MLTranslate(QStringLiteral("&Kategorie")), this);
    fld_KatLang = new QLineEdit(this);
    fld_KatLang->setObjectName(QStringLiteral("fld_KatLang"));
    fld_KatLang->setReadOnly(true);
    katLabel->setBuddy(fld_KatLang);
    top->addWidget(katLabel);
    top->addWidget(fld_KatLang, 1);
    layout->addLayout(top);
    fld_SpeakerCodes = new QListWidget(this);
    fld_SpeakerCodes->setObjectName(QStringLiteral("fld_SpeakerCodes"));
    // The numbers stand in columns of four characters.
    fld_SpeakerCodes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fld_SpeakerCodes->setMinimumSize(300, 260);
    layout->addWidget(fld_SpeakerCodes, 1);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Cancel, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TPXSelectControlForm::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The size is fixed from the layout before the rows are added, so a long list scrolls.
    setFixedSize(sizeHint());

    try {
        Table kat(folder, QStringLiteral("Kat"));
        kat.open();
        fld_KatLang->setText(KatLangByNr(katNr, kat));
        // One row per timing point, checked as the stored item says.
        for (const TSpeakerControlItem &item : LoadSpeakerControlItems(folder, katNr, stage)) {
            auto *row = new QListWidgetItem(SpeakerControlItemText(item.TbNr, item.PNr, item.CodeNr, item.Bez),
                                            fld_SpeakerCodes);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            row->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const DatabaseError &e) {
        ShowError(e.message());
    }
}

void TPXSelectControlForm::btn_OKClick()
{
    QStringList texts;
    QList<bool> checked;
    int count = 0;
    for (int i = 0; i < fld_SpeakerCodes->count(); ++i) {
        texts.append(fld_SpeakerCodes->item(i)->text());
        checked.append(fld_SpeakerCodes->item(i)->checkState() == Qt::Checked);
        // Counts the checked rows while the texts and flags are collected in list order, as
        // SaveControls receives them.
        count += checked.back() ? 1 : 0;
    }
    // CheckMax judges the count; a refusal keeps the dialog open and saves nothing.
    if (!CheckMax(count))
        return;
    try {
        SaveControls(m_folder, m_katNr, texts, checked);
    } catch (const DatabaseError &e) {
        // A failed save shows the message, and the dialog stays open for another try or Abbrechen.
        ShowError(e.message());
        return;
    }
    accept();
}

bool SelectSpeakerControls(QWidget *owner, const QString &folder, int katNr, int stage)
{
    // The dialog lives on the stack and runs modally; it is gone when the function returns.
    TPXSelectControlForm dialog(owner, stage, folder, katNr);
    return dialog.exec() == QDialog::Accepted;
}
