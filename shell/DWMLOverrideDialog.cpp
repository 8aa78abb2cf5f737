/*
 * Builds a tabbed dialog with one edit per extra-field key, each labelled with the key itself,
 * fills the edits with the names stored in TMLTranslatorCfg and writes them back on OK.
 * m_fieldLabels pairs every field label with its key; loading, saving, editFor and labelFor all
 * work through that list, so it must be filled before any of them runs. The constructor keeps that
 * order: build the tabs, collect the labels, translate the form, put the keys back on the labels,
 * then load the stored names.
 */
#include "shell/DWMLOverrideDialog.h"

#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "controls/DialogHelp.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct Page
{
    const char *caption;
    QStringList keys;
};

// Ten keys, from base_0 to base_9; for "Cat_type1" these are "Cat_type1_0" up to "Cat_type1_9".
QStringList numbered(const QString &base)
{
    QStringList keys;
    for (int i = 0; i <= 9; ++i)
        keys << base + '_' + QString::number(i);
    return keys;
}

} // namespace

TDWMLOverrideDialog::TDWMLOverrideDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DWMLOverrideDialog"));
    setWindowTitle(QStringLiteral("Namen fuer Extrafelder"));
    setProperty("HelpContext", HelpContext);

    // Each entry becomes one tab; its keys also name the widgets, as "fld_" and "lbl_" plus the
    // key.
    const std::vector<Page> pages = {
        {"Teilnehmer", {"Text1", "Text2", "Text3", "Num1", "Num2", "Num3"}},
        {"Kategorien", {"Start_fee2", "Cat_type1", "Cat_type2"}},
        {"Cat_type1", numbered("Cat_type1")},
        {"Cat_type2", numbered("Cat_type2")},
        {"Vereine", {"Club_Text1", "Club_Text2", "Club_Num1", "Club_Num2", "Club_Address1", "Club_Address2", "Club_Address3"}},
        {"Adressen", {"Address_Line2"}},
    };
    PageControl1 = new QTabWidget(this);
    PageControl1->setMinimumWidth(480);
    // Every tab stays readable: the dialog grows to the tabs instead of
    // hiding some behind scroll arrows.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    for (const Page &page : pages) {
        auto *sheet = new QWidget(PageControl1);
        auto *form = new QFormLayout(sheet);
        for (const QString &key : page.keys) {
            auto *edit = new TDWEdit(sheet);
            edit->setObjectName("fld_" + key);
            auto *label = new QLabel(key, sheet);
            label->setObjectName("lbl_" + key);
            // The buddy link is what CollectFieldLabels looks for; a label without a TDWEdit buddy
            // is never loaded or saved.
            label->setBuddy(edit);
            form->addRow(label, edit);
        }
        PageControl1->addTab(sheet, QString::fromLatin1(page.caption));
    }

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbruch, btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    connect(btn_OK, &QPushButton::clicked, this, &TDWMLOverrideDialog::btn_OKClick);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    // The labels must show the keys: the names typed here become their translations.
    CollectFieldLabels();
    // Translation runs between collecting and restoring, so the title, the tab captions and the
    // buttons come out translated while the field labels go back to the raw keys.
    MLTranslateForm(this);
    RestoreFieldLabels();

    // The config is open only while the overrides are read; btn_OKClick opens it again to write.
    TMLTranslatorCfg cfg;
    cfg.Open();
    LoadOverrides(cfg);
    cfg.Close();
}

void TDWMLOverrideDialog::CollectFieldLabels()
{
    m_fieldLabels.clear();
    // Only labels whose buddy is a TDWEdit are kept, each with the text it has before translation,
    // which is its key.
    for (QLabel *label : findChildren<QLabel *>())
        if (qobject_cast<TDWEdit *>(label->buddy()))
            m_fieldLabels.append({label, label->text()});
}

void TDWMLOverrideDialog::RestoreFieldLabels()
{
    for (const auto &[label, key] : m_fieldLabels)
        label->setText(key);
}

void TDWMLOverrideDialog::LoadOverrides(TMLTranslatorCfg &cfg)
{
    for (const auto &[label, key] : m_fieldLabels)
        static_cast<TDWEdit *>(label->buddy())->setText(cfg.GetOverride(key));
}

void TDWMLOverrideDialog::SaveOverrides(TMLTranslatorCfg &cfg)
{
    for (const auto &[label, key] : m_fieldLabels)
        cfg.SetOverride(key, static_cast<TDWEdit *>(label->buddy())->text());
}

void TDWMLOverrideDialog::btn_OKClick()
{
    // Leaving the edit finishes what is being typed there.
    btn_OK->setFocus();
    TMLTranslatorCfg cfg;
    cfg.Open();
    SaveOverrides(cfg);
    cfg.Close();
    // The dialog closes only after saving; Cancel rejects without writing anything.
    accept();
}

TDWEdit *TDWMLOverrideDialog::editFor(const QString &key) const
{
    QLabel *label = labelFor(key);
    return label ? qobject_cast<TDWEdit *>(label->buddy()) : nullptr;
}

QLabel *TDWMLOverrideDialog::labelFor(const QString &key) const
{
    // The search is linear and returns the first label with that key.
    for (const auto &[label, k] : m_fieldLabels)
        if (k == key)
            return label;
    return nullptr;
}
