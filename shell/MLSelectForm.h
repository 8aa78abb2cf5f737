#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class TMLTranslator;

// "Sprache": the language of the user interface and the sort order new and
// repaired competitions get in the database.
class TMLSelectForm : public QDialog
{
    Q_OBJECT
public:
    TMLSelectForm(QWidget *owner, const TMLTranslator &translator, int localeId);

    static constexpr int HelpContext = 10270;

    QGroupBox *GroupBox1 = nullptr;
    QListWidget *fld_Language = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QListWidget *fld_LanguageId = nullptr;
    QLabel *lbl_Note = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    void btn_OKClick();

    int Language() const { return m_language; }
    int LocaleId() const { return m_localeId; }

private:
    int m_language = 0;
    int m_localeId = 0;
};

// Shows the dialog over the main window. 0 when it does not end with OK;
// otherwise the chosen language number, and localeId the chosen sort order.
int SelectLanguage(const TMLTranslator &translator, int &localeId);
