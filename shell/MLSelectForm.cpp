/*
 * Shows the language dialog: one list of interface languages from the translator and one of
 * database sort orders, each preselected from the current values. OK accepts only when a sort
 * order is selected and, unless its id is 0, available on this computer. It then stores the
 * language number and sort order id. SelectLanguage runs the dialog modally and hands both values
 * back.
 */
#include "shell/MLSelectForm.h"

#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "controls/WindowUtil.h"
#include "platform/Database.h"
#include "controls/DialogHelp.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TMLSelectForm::TMLSelectForm(QWidget *owner, const TMLTranslator &translator, int localeId) : QDialog(owner)
{
    setObjectName(QStringLiteral("MLSelectForm"));
    setWindowTitle(QStringLiteral("Sprache"));
    // The title bar gets no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", HelpContext);

    GroupBox1 = new QGroupBox(QStringLiteral("Waehlen Sie Ihre Sprache"), this);
    fld_Language = new QListWidget(GroupBox1);
    fld_Language->setObjectName(QStringLiteral("fld_Language"));
    (new QVBoxLayout(GroupBox1))->addWidget(fld_Language);
    GroupBox2 = new QGroupBox(QStringLiteral("Datenbank-Sortierordnung"), this);
    fld_LanguageId = new QListWidget(GroupBox2);
    fld_LanguageId->setObjectName(QStringLiteral("fld_LanguageId"));
    (new QVBoxLayout(GroupBox2))->addWidget(fld_LanguageId);
    lbl_Note = new QLabel(QStringLiteral("Beachten Sie:"), this);
    auto *note = new QLabel(
        QStringLiteral("Um die Sortierordnung eines vorhandenen Wettkampfes zu aendern, muessen Sie den Wettkampf reparieren."),
        this);
    note->setWordWrap(true);

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbruch, btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    lists->addWidget(GroupBox1);
    lists->addWidget(GroupBox2);
    layout->addLayout(lists);
    layout->addWidget(lbl_Note);
    layout->addWidget(note);
    layout->addLayout(buttons);
    connect(btn_OK, &QPushButton::clicked, this, &TMLSelectForm::btn_OKClick);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);

    // The first name of the table belongs to its key column.
    m_language = translator.Language;
    for (int i = 1; i < translator.LanguageNames.size(); ++i) {
        auto *item = new QListWidgetItem(translator.LanguageNames.at(i), fld_Language);
        // Each item carries its table index plus one as the language number: the name at index 1
        // becomes language 2.
        item->setData(Qt::UserRole, i + 1);
    }
    // Row 0 is the fallback when no item's number equals the current language.
    if (fld_Language->count() > 0)
        fld_Language->setCurrentRow(0);
    for (int i = 0; i < fld_Language->count(); ++i)
        if (fld_Language->item(i)->data(Qt::UserRole).toInt() == m_language)
            fld_Language->setCurrentRow(i);

    for (const DatabaseLocale &locale : DatabaseLocales()) {
        auto *item = new QListWidgetItem(locale.name, fld_LanguageId);
        item->setData(Qt::UserRole, locale.id);
        // When no id matches, the list has no current item, and OK does nothing until one is
        // picked.
        if (locale.id == localeId)
            fld_LanguageId->setCurrentItem(item);
    }
}

void TMLSelectForm::btn_OKClick()
{
    QListWidgetItem *locale = fld_LanguageId->currentItem();
    // A current item that has been deselected also counts as no choice.
    if (!locale || !locale->isSelected())
        return;
    const int id = locale->data(Qt::UserRole).toInt();
    // An id of 0 skips the availability check.
    if (id != 0 && !IsDatabaseLocaleAvailable(id)) {
        ShowError(QStringLiteral("Diese Datenbank-Sortierordnung ist auf diesem Rechner nicht verfuegbar."));
        return;
    }
    // Without a current language, the previous one stays.
    if (QListWidgetItem *language = fld_Language->currentItem())
        m_language = language->data(Qt::UserRole).toInt();
    m_localeId = id;
    accept();
}

int SelectLanguage(const TMLTranslator &translator, int &localeId)
{
    TMLSelectForm form(MainForm(), translator, localeId);
    CenterForm(&form);
    // Cancel, or any other ending, returns 0 and leaves localeId as it was.
    if (form.exec() != QDialog::Accepted)
        return 0;
    localeId = form.LocaleId();
    return form.Language();
}
