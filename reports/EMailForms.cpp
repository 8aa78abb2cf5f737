/*
 * Sends one e-mail per chosen mail-list entry over SMTP in two modal steps. ReadMailList copies
 * the table's records into MailListRow values. TDWEmailDefForm shows them for selection and edits
 * the sender, subject, text and SMTP login; on Senden it saves these into the application
 * configuration and the report document. TDWEMailSendForm then reads the chosen rows, subject and
 * text straight from that definition form, runs an SmtpSend inside a nested event loop and logs
 * each step as table rows. SendReportMailList chains the two steps.
 */
#include "reports/EMailForms.h"

#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/NetTransfer.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "reports/WebUploadForms.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// Walks the table from its first record to eof, one row per record in table order, and leaves the
// table at eof.
QList<MailListRow> ReadMailList(Table &mailList)
{
    QList<MailListRow> rows;
    for (mailList.first(); !mailList.eof(); mailList.next())
        rows << MailListRow{mailList.value(QStringLiteral("Name")).toString(),
                            mailList.value(QStringLiteral("EMail")).toString(),
                            mailList.value(QStringLiteral("OrtAbk")).toString(),
                            mailList.value(QStringLiteral("HTMDatei")).toString(),
                            mailList.value(QStringLiteral("ClubNr")).toInt()};
    return rows;
}

namespace {

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(MLTranslate(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QString now() { return QLocale(QLocale::German).toString(QDateTime::currentDateTime(), QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

} // namespace

TDWEmailDefForm::TDWEmailDefForm(QWidget *owner, const QList<MailListRow> &rows, TRptDocument &grid)
    : QDialog(owner), m_rows(rows), m_grid(grid)
{
    setObjectName(QStringLiteral("TDWEmailDefForm"));
    setWindowTitle(MLTranslate(QStringLiteral("EMails verschicken")));
    setProperty("HelpContext", 10300);
    const TPXAppCfg &cfg = AppCfg();

    // Builds one table row per mail-list row in the same order, so a table row number indexes
    // m_rows directly in SelectedRows.
    fr_Adressen = new QTableWidget(int(rows.size()), 4, this);
    fr_Adressen->setObjectName(QStringLiteral("fr_Adressen"));
    fr_Adressen->setHorizontalHeaderLabels(
        {MLTranslate("Name"), MLTranslate("EMail"), MLTranslate("Club-Nr."), MLTranslate("Verein")});
    fr_Adressen->setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection lets a click add or remove a single row without a modifier key.
    fr_Adressen->setSelectionMode(QAbstractItemView::MultiSelection);
    fr_Adressen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fr_Adressen->verticalHeader()->hide();
    for (int i = 0; i < rows.size(); ++i) {
        fr_Adressen->setItem(i, 0, new QTableWidgetItem(rows[i].Name));
        fr_Adressen->setItem(i, 1, new QTableWidgetItem(rows[i].EMail));
        auto *club = new QTableWidgetItem(QString::number(rows[i].ClubNr));
        club->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fr_Adressen->setItem(i, 2, club);
        fr_Adressen->setItem(i, 3, new QTableWidgetItem(rows[i].OrtAbk));
    }
    // Every address starts selected.
    fr_Adressen->selectAll();
    fr_Adressen->resizeColumnsToContents();
    fr_Adressen->setMinimumWidth(420);
    auto *count = new QLabel(this);
    // Shows selected/total, e.g. 3/5, refreshed on each selection change.
    auto updateCount = [this, count] {
        count->setText(QStringLiteral("%1/%2").arg(fr_Adressen->selectionModel()->selectedRows().size()).arg(m_rows.size()));
    };
    connect(fr_Adressen->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateCount);
    updateCount();
    QPushButton *all = button(this, QStringLiteral("Alles &markieren/löschen"), "btn_Alles");
    connect(all, &QPushButton::clicked, this, [this] {
        // Clears when all rows are selected and otherwise selects all, so a partial selection
        // becomes full first.
        if (fr_Adressen->selectionModel()->selectedRows().size() == m_rows.size())
            fr_Adressen->clearSelection();
        else
            fr_Adressen->selectAll();
    });

    fld_SMTPServername = new QLineEdit(cfg.SMTPHost, this);
    fld_SMTPPort = new QSpinBox(this);
    // Submission ports above 999 (2525, 1025) are common; the field takes any port.
    fld_SMTPPort->setRange(0, 65535);
    // Port 0 is shown blank through the special value text, and btn_OKClick treats port 0 as
    // missing.
    fld_SMTPPort->setSpecialValueText(QStringLiteral(" "));
    fld_SMTPPort->setValue(cfg.SMTPPort);
    fld_SMTPUsername = new QLineEdit(cfg.SMTPUser, this);
    fld_SMTPPAssword = new QLineEdit(cfg.SMTPPassword, this);
    fld_SMTPPAssword->setEchoMode(QLineEdit::Password);
    rb_UseLAN = new QRadioButton(MLTranslate(QStringLiteral("&Bestehende Verbindung (z. B. LAN)")), this);
    rb_UseRAS = new QRadioButton(MLTranslate(QStringLiteral("D&FÜ-Verbindung")), this);
    rb_UseLAN->setChecked(true);
    // Only the existing connection can be used. The dial-up choice stays disabled, and
    // DialUpUnavailableText gives the reason both as its tooltip and as a label below it.
    rb_UseRAS->setEnabled(false);
    rb_UseRAS->setToolTip(DialUpUnavailableText());
    fld_EMailAbsender = new QLineEdit(cfg.SMTPFrom, this);
    fld_EMailAbsender->setToolTip(MLTranslate(QStringLiteral("Geben Sie hier Ihre eigene EMail-Adresse ein!")));
    fld_EMailBetreff = new QLineEdit(grid.EMailSubject, this);
    // The document stores the text as a list of lines; it is joined with newlines here and split
    // on them again in btn_OKClick.
    fld_EMailText = new QPlainTextEdit(grid.EMailText.join(QLatin1Char('\n')), this);
    fld_EMailText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const struct
    {
        QWidget *w;
        const char *name;
    } names[] = {{fld_SMTPServername, "fld_SMTPServername"}, {fld_SMTPPort, "fld_SMTPPort"},
                 {fld_SMTPUsername, "fld_SMTPUsername"},     {fld_SMTPPAssword, "fld_SMTPPAssword"},
                 {rb_UseLAN, "rb_UseLAN"},                   {rb_UseRAS, "rb_UseRAS"},
                 {fld_EMailAbsender, "fld_EMailAbsender"},   {fld_EMailBetreff, "fld_EMailBetreff"},
                 {fld_EMailText, "fld_EMailText"}};
    for (const auto &n : names)
        n.w->setObjectName(QLatin1String(n.name));

    auto *selection = new QGroupBox(MLTranslate(QStringLiteral("Auswahl")), this);
    auto *selLayout = new QVBoxLayout(selection);
    selLayout->addWidget(fr_Adressen);
    auto *selRow = new QHBoxLayout;
    selRow->addWidget(all);
    selRow->addStretch();
    selRow->addWidget(count);
    selLayout->addLayout(selRow);
    auto *login = new QGroupBox(MLTranslate(QStringLiteral("Login-Information")), this);
    auto *loginForm = new QFormLayout(login);
    loginForm->addRow(MLTranslate(QStringLiteral("Mail &Server (SMTP)")), fld_SMTPServername);
    loginForm->addRow(MLTranslate(QStringLiteral("P&ort")), fld_SMTPPort);
    loginForm->addRow(MLTranslate(QStringLiteral("Ben&utzername")), fld_SMTPUsername);
    loginForm->addRow(MLTranslate(QStringLiteral("&Passwort")), fld_SMTPPAssword);
    auto *access = new QGroupBox(MLTranslate(QStringLiteral("Internet-Zugang")), this);
    auto *accessLayout = new QVBoxLayout(access);
    accessLayout->addWidget(rb_UseLAN);
    accessLayout->addWidget(rb_UseRAS);
    auto *reason = new QLabel(DialUpUnavailableText(), access);
    reason->setWordWrap(true);
    accessLayout->addWidget(reason);
    auto *text = new QGroupBox(MLTranslate(QStringLiteral("EMail-Text")), this);
    auto *textForm = new QFormLayout(text);
    textForm->addRow(MLTranslate(QStringLiteral("&Absender")), fld_EMailAbsender);
    textForm->addRow(MLTranslate(QStringLiteral("Be&treff")), fld_EMailBetreff);
    textForm->addRow(fld_EMailText);

    btn_OK = button(this, QStringLiteral("&Senden"), "btn_OK");
    btn_OK->setDefault(true);
    QPushButton *cancel = button(this, QStringLiteral("Abbrechen"), "btn_Abbrechen");
    QPushButton *help = button(this, QStringLiteral("&Hilfe"), "btn_Hilfe");
    connect(btn_OK, &QPushButton::clicked, this, &TDWEmailDefForm::btn_OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(help, 10300);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto *grid2 = new QGridLayout;
    // The address group spans all three grid rows on the left; login, access and text stack on the
    // right.
    grid2->addWidget(selection, 0, 0, 3, 1);
    grid2->addWidget(login, 0, 1);
    grid2->addWidget(access, 1, 1);
    grid2->addWidget(text, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid2);
    layout->addLayout(buttons);
}

// selectedRows follows the order of selection, so the row numbers are sorted first. The result
// keeps mail-list order: rows 4 and 1, selected in that order, come back as 1, 4.
QList<MailListRow> TDWEmailDefForm::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : fr_Adressen->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<MailListRow> out;
    for (int r : rows)
        out << m_rows[r];
    return out;
}

void TDWEmailDefForm::btn_OKClick()
{
    btn_OK->setFocus();
    // Checks run in a fixed order and stop at the first gap: a selected address, sender, subject,
    // text, then the four login fields. The login checks show the message but move no focus.
    if (SelectedRows().isEmpty()) {
        ShowError(MLTranslate(QStringLiteral("Keine Adresse ausgewählt")));
        return;
    }
    for (QLineEdit *edit : {fld_EMailAbsender, fld_EMailBetreff})
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            ShowIncomplete(ControlCaption(edit));
            return;
        }
    if (fld_EMailText->toPlainText().trimmed().isEmpty()) {
        fld_EMailText->setFocus();
        ShowIncomplete(ControlCaption(fld_EMailText));
        return;
    }
    // Unlike the other fields, the password is not trimmed, so one made only of spaces counts as
    // given.
    const QList<std::pair<QWidget *, bool>> login = {
        {fld_SMTPServername, fld_SMTPServername->text().trimmed().isEmpty()},
        {fld_SMTPPort, fld_SMTPPort->value() == 0},
        {fld_SMTPUsername, fld_SMTPUsername->text().trimmed().isEmpty()},
        {fld_SMTPPAssword, fld_SMTPPAssword->text().isEmpty()}};
    for (const auto &[field, missing] : login)
        if (missing) {
            ShowIncomplete(ControlCaption(field));
            return;
        }
    // Nothing is stored until every check has passed. Then sender and SMTP login go into the
    // application configuration, and subject and text go into the report document.
    TPXAppCfg &cfg = AppCfg();
    cfg.SMTPFrom = fld_EMailAbsender->text();
    m_grid.EMailSubject = fld_EMailBetreff->text();
    m_grid.EMailText = fld_EMailText->toPlainText().split(QLatin1Char('\n'));
    cfg.SMTPHost = fld_SMTPServername->text();
    cfg.SMTPPort = fld_SMTPPort->value();
    cfg.SMTPUser = fld_SMTPUsername->text();
    cfg.SMTPPassword = fld_SMTPPAssword->text();
    // The layout file is written only when the document has a file name; the configuration is
    // saved in every case.
    if (!m_grid.LayoutFileName.isEmpty())
        m_grid.SaveLayout(m_grid.LayoutFileName);
    cfg.Save();
    // The warning does not stop the dialog; it still accepts.
    if (!cfg.PasswordsKept)
        ShowMessageBox(windowTitle(), MLTranslate(QStringLiteral("Das Passwort konnte nicht im Schlüsselbund "
                                                                 "gespeichert werden; es gilt nur bis zum Programmende.")));
    accept();
}

TDWEMailSendForm::TDWEMailSendForm(QWidget *owner, TDWEmailDefForm &definition)
    : QDialog(owner), m_definition(definition)
{
    setObjectName(QStringLiteral("TDWEMailSendForm"));
    setWindowTitle(MLTranslate(QStringLiteral("EMails verschicken")));
    setProperty("HelpContext", 10310);
    ReportGrid = new QTableWidget(0, 5, this);
    ReportGrid->setObjectName(QStringLiteral("ReportGrid"));
    ReportGrid->setHorizontalHeaderLabels({MLTranslate("Club-Nr."), MLTranslate("Verein"), MLTranslate("Name"),
                                           MLTranslate("EMail"), MLTranslate("Datei")});
    ReportGrid->verticalHeader()->hide();
    ReportGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ReportGrid->horizontalHeader()->setStretchLastSection(true);
    pb_Status = new QProgressBar(this);
    pb_Status->setObjectName(QStringLiteral("pb_Status"));
    btn_Abort = button(this, QStringLiteral("&Abbruch"), "btn_Abort");
    btn_Close = button(this, QStringLiteral("&Schließen"), "btn_Close");
    QPushButton *help = button(this, QStringLiteral("&Hilfe"), "btn_Hilfe");
    ConnectHelpButton(help, 10310);
    connect(btn_Abort, &QPushButton::clicked, this, &TDWEMailSendForm::btn_AbortClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(pb_Status, 1);
    bottom->addWidget(btn_Abort);
    bottom->addWidget(btn_Close);
    bottom->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ReportGrid);
    layout->addLayout(bottom);
    resize(720, 480);
    updateActions();
}

// Starts SendAll only once, on the first show with AutoStart set. The zero timer defers it until
// the show has been handled and the dialog's exec loop is running.
void TDWEMailSendForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started && AutoStart) {
        m_started = true;
        QTimer::singleShot(0, this, &TDWEMailSendForm::SendAll);
    }
}

void TDWEMailSendForm::closeEvent(QCloseEvent *event)
{
    // The window closes only once the mailing has ended.
    if (m_sending)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Abort can be used only while sending and Close only when not, matching closeEvent.
void TDWEMailSendForm::updateActions()
{
    btn_Abort->setEnabled(m_sending);
    btn_Close->setEnabled(!m_sending);
}

// Text rows put a single item in column 0, spanning all five columns.
void TDWEMailSendForm::addText(const QString &text, bool bold)
{
    const int row = ReportGrid->rowCount();
    ReportGrid->insertRow(row);
    auto *item = new QTableWidgetItem(text);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    ReportGrid->setItem(row, 0, item);
    ReportGrid->setSpan(row, 0, 1, 5);
    ReportGrid->scrollToBottom();
}

// Only the attachment's file name is shown, not its folder.
void TDWEMailSendForm::addRecipient(const MailListRow &row)
{
    const int r = ReportGrid->rowCount();
    ReportGrid->insertRow(r);
    const QStringList cells = {QString::number(row.ClubNr), row.OrtAbk, row.Name, row.EMail,
                               QFileInfo(row.HTMDatei).fileName()};
    for (int c = 0; c < cells.size(); ++c)
        ReportGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    ReportGrid->scrollToBottom();
}

// Empty cells are skipped, so a text row yields just its text and a recipient row yields its five
// cells joined by " | ".
QStringList TDWEMailSendForm::LogLines() const
{
    QStringList out;
    for (int r = 0; r < ReportGrid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ReportGrid->columnCount(); ++c)
            if (QTableWidgetItem *item = ReportGrid->item(r, c))
                cells << item->text();
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

// Progress counts one step before the first message, one per message and one after. With 3
// recipients the range is 0..5: it starts at 1, the three messageStarted signals raise it to 4,
// and the end sets 5.
void TDWEMailSendForm::SendAll()
{
    const TPXAppCfg &cfg = AppCfg();
    const QList<MailListRow> rows = m_definition.SelectedRows();
    m_sending = true;
    updateActions();
    pb_Status->setRange(0, int(rows.size()) + 2);
    pb_Status->setValue(1);
    addText(MLTranslate(QStringLiteral("EMails verschicken Beginn")) + QStringLiteral(": ") + now());
    addText(MLTranslate(QStringLiteral("Absender")) + QStringLiteral(": ") + cfg.SMTPFrom, true);
    addText(MLTranslate(QStringLiteral("Betreff")) + QStringLiteral(": ") + m_definition.fld_EMailBetreff->text(), true);
    addText(MLTranslate(QStringLiteral("Text")), true);
    const QString body = m_definition.fld_EMailText->toPlainText();
    // The body is logged as one row per line.
    for (const QString &line : body.split(QLatin1Char('\n')))
        addText(line);
    addText(QStringLiteral(" "));

    TransferServer server;
    server.host = cfg.SMTPHost;
    server.port = cfg.SMTPPort;
    server.user = cfg.SMTPUser;
    server.password = cfg.SMTPPassword;
    server.caFile = m_definition.CaFile;
    server.timeouts = {m_definition.ConnectTimeoutMs, m_definition.ResponseTimeoutMs};
    QList<MailMessage> messages;
    for (const MailListRow &row : rows)
        messages << MailMessage{cfg.SMTPFrom, row.Name, row.EMail, m_definition.fld_EMailBetreff->text(), body,
                                row.HTMDatei.isEmpty() ? QStringLiteral("/") : row.HTMDatei};
    // send lives in this stack frame. m_send exposes it to btn_AbortClick only while the nested
    // loop runs, and is reset to null afterwards. The lambdas capture locals by reference, which
    // stays valid because each of those locals lives until SendAll returns.
    SmtpSend send(server, messages);
    m_send = &send;
    bool connected = false;
    // index refers to the messages list, built in the same order as rows, so rows[index] is that
    // message's recipient.
    connect(&send, &SmtpSend::messageStarted, this, [&](int index) {
        connected = true;
        pb_Status->setValue(pb_Status->value() + 1);
        addRecipient(rows[index]);
    });
    // A failed message adds a marked line, plus the error text when there is one.
    connect(&send, &SmtpSend::messageDone, this, [&](int, bool sent, const QString &error) {
        if (!sent) {
            addText(QStringLiteral("*** ") + MLTranslate(QStringLiteral("EMail konnte nicht versandt werden")));
            if (!error.isEmpty())
                addText(QStringLiteral("    ") + error);
        }
    });
    int result = -1;
    // Blocks here, still processing events, until finished delivers a result code.
    QEventLoop loop;
    connect(&send, &NetTransfer::finished, &loop, [&](int code) {
        result = code;
        loop.quit();
    });
    send.start();
    loop.exec();
    send.wait(-1);
    m_send = nullptr;
    // Only a refused login and an unknown host keep their own text. Any other non-OK code is
    // reported with the no-internet text, both in the log and in a message box.
    if (result != TransferOk) {
        const QString message = TransferResultText(result == TransferLoginRefused || result == TransferHostNotFound
                                                       ? result
                                                       : TransferNoInternet);
        addText(QStringLiteral(" "));
        addText(QStringLiteral("*** ") + message);
        ShowError(message);
    } else {
        addText(QStringLiteral(" "));
    }
    Q_UNUSED(connected);
    // The bar is filled and m_sending is cleared whatever the result, so Close becomes usable and
    // closeEvent lets the window close again.
    pb_Status->setValue(pb_Status->maximum());
    m_sending = false;
    addText(MLTranslate(QStringLiteral("EMails verschicken Ende")) + QStringLiteral(": ") + now());
    addText(QStringLiteral(" "));
    updateActions();
    ShowMessageBox(MLTranslate(QStringLiteral("EMails wurden verschickt")),
                   MLTranslate(QStringLiteral("Vergessen Sie nicht, das Protokoll über diese Aktion zu drucken!")));
}

// Does nothing outside SendAll's loop. Otherwise it asks the transfer to stop and logs the abort;
// SendAll's end-of-run steps follow only once its loop has returned.
void TDWEMailSendForm::btn_AbortClick()
{
    if (!m_send)
        return;
    m_send->abort();
    ShowMessageBox(windowTitle(), MLTranslate(QStringLiteral("EMails senden wurde abgebrochen")));
    addText(QStringLiteral("*** ") + MLTranslate(QStringLiteral("EMails senden wurde abgebrochen")));
}

// The definition form stays alive for the whole send, because TDWEMailSendForm reads its
// selection, subject and text. The send step runs only when the definition was accepted.
void SendReportMailList(QWidget *window, Table &mailList, TRptDocument &grid)
{
    TDWEmailDefForm definition(window, ReadMailList(mailList), grid);
    if (definition.exec() != QDialog::Accepted)
        return;
    TDWEMailSendForm send(window, definition);
    send.exec();
}
