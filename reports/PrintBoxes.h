#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Ausgabe laeuft ...": shown while a report file is written; it has no button.
class TFilePrintBox : public QDialog
{
    Q_OBJECT
public:
    TFilePrintBox(QWidget *owner, const QString &title, const QString &fileName);

    QLabel *fld_Titel;
    QLabel *fld_ListDatei;
};

// "Ausdruck laeuft ...": shown while a report is printed; "Abbruch" asks the
// printer to stop after the current copy.
class TPrintBox : public QDialog
{
    Q_OBJECT
public:
    TPrintBox(QWidget *owner, const QString &jobTitle, const QString &printerName);

    // Shows "title (i/n)" at once.
    void ShowCopy(int copy, int copies);
    // Whether a print job is running; the abort then tells the user.
    void SetPrinting(bool printing) { m_printing = printing; }
    bool Aborted() const { return m_aborted; }

    void OKButtonClick();

    QLabel *fld_Titel;
    QLabel *fld_DruckerName;
    QPushButton *OKButton;

private:
    QString m_jobTitle;
    bool m_aborted = false;
    bool m_printing = false;
};

// Shows a box and paints it at once, without handing the user input.
void ShowAndPaint(QDialog *box);
