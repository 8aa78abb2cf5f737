#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class SmtpSend;
class Table;
class TRptDocument;

// One recipient of a per-club mailing: a row of the mail list.
struct MailListRow
{
    QString Name;
    QString EMail;
    QString OrtAbk;
    QString HTMDatei; // page to attach; empty when the club has none
    int ClubNr = 0;
};

QList<MailListRow> ReadMailList(Table &mailList);

// Recipients, sender, subject, text and SMTP login of a mailing.
class TDWEmailDefForm : public QDialog
{
    Q_OBJECT
public:
    TDWEmailDefForm(QWidget *owner, const QList<MailListRow> &rows, TRptDocument &grid);

    QTableWidget *fr_Adressen;
    QLineEdit *fld_SMTPServername;
    QSpinBox *fld_SMTPPort;
    QLineEdit *fld_SMTPUsername;
    QLineEdit *fld_SMTPPAssword;
    QRadioButton *rb_UseLAN;
    QRadioButton *rb_UseRAS;
    QLineEdit *fld_EMailAbsender;
    QLineEdit *fld_EMailBetreff;
    QPlainTextEdit *fld_EMailText;
    QPushButton *btn_OK;

    void btn_OKClick();
    // The chosen recipients, in list order.
    QList<MailListRow> SelectedRows() const;

    QString CaFile; // extra certificate authority (tests)
    int ConnectTimeoutMs = 15000;
    int ResponseTimeoutMs = 30000;

private:
    QList<MailListRow> m_rows;
    TRptDocument &m_grid;
};

// Sends one message per chosen recipient and logs every step.
class TDWEMailSendForm : public QDialog
{
    Q_OBJECT
public:
    TDWEMailSendForm(QWidget *owner, TDWEmailDefForm &definition);

    QTableWidget *ReportGrid;
    QProgressBar *pb_Status;
    QPushButton *btn_Abort;
    QPushButton *btn_Close;

    // The whole mailing; returns when it has ended (the window stays usable).
    void SendAll();
    bool Sending() const { return m_sending; }
    // The mailing starts when the window is first shown (pictures of the
    // window switch it off).
    bool AutoStart = true;
    // Text of the log, one line per row, cells joined by " | ".
    QStringList LogLines() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addText(const QString &text, bool bold = false);
    void addRecipient(const MailListRow &row);
    void btn_AbortClick();
    void updateActions();

    TDWEmailDefForm &m_definition;
    SmtpSend *m_send = nullptr;
    bool m_sending = false;
    bool m_started = false;
};

// The mail step of the per-club mailing: definition dialog, then the send
// window, for a filled mail list.
void SendReportMailList(QWidget *window, Table &mailList, TRptDocument &grid);
