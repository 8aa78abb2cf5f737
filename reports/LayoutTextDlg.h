#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Feldtext": the caption of a layout column, at most 60 characters; the
// window caption names the column.
class TLayoutTextDialog : public QDialog
{
    Q_OBJECT
public:
    TLayoutTextDialog(QWidget *owner, const QString &text, const QString &caption);

    static constexpr int HelpContext = 10115;
    static constexpr int MaxLength = 60;

    // The text after OK.
    QString Text() const { return m_text; }
    void btn_OKClick();

    QLineEdit *fld_FixedText;
    QPushButton *btn_OK;
    QPushButton *btn_Abbrechen;
    QPushButton *btn_Hilfe;

private:
    QString m_text;
};
