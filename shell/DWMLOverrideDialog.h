#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

class QLabel;
class QPushButton;
class QTabWidget;
class TDWEdit;
class TMLTranslatorCfg;

// "Namen fuer Extrafelder": the user's own names for the extra fields of
// participants, categories, clubs and addresses. Each name is stored as the
// translation of its key in "MLTranslator.INI", so every window shows it.
// The labels show the keys themselves, not their translations.
class TDWMLOverrideDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TDWMLOverrideDialog(QWidget *owner);

    static constexpr int HelpContext = 10260;

    QTabWidget *PageControl1 = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    virtual void CollectFieldLabels();
    virtual void RestoreFieldLabels();
    virtual void LoadOverrides(TMLTranslatorCfg &cfg);
    virtual void SaveOverrides(TMLTranslatorCfg &cfg);
    void btn_OKClick();

    // The edit of a key, nullptr when the dialog has none.
    TDWEdit *editFor(const QString &key) const;
    QLabel *labelFor(const QString &key) const;

private:
    QList<QPair<QLabel *, QString>> m_fieldLabels;   // label and its key
};
