/*
 * Provides the upload target dialog, the progress window and an unattended uploader, all sending
 * files through FtpUpload. UploadWithDialog runs them in order: TDWWebServerDefForm edits the
 * caller's TWebServer in place, the optional saveTarget callback stores it, then
 * TDWWebUploadForm::UploadFiles runs the transfer inside a local event loop and reports failures
 * in message boxes. TBackgroundUpload skips all dialogs: it copies the files into a temporary
 * folder, starts the transfer and reports the end only through its Done signal. Both paths turn
 * result codes into text with TransferResultText and treat fewer sent files than given as a
 * failure.
 */
#include "reports/WebUploadForms.h"

#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "controls/HelpContext.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/NetTransfer.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

QString DialUpUnavailableText()
{
    // The same text serves as tooltip of the dial-up radio button, its list and the access group,
    // and as the label inside that group.
    return QStringLiteral("Unter Linux gibt es keine DFÜ-Verbindungen; es wird die bestehende "
                          "Verbindung des Systems benutzt.");
}

QString TransferResultText(int code)
{
    // Callers only pass codes other than TransferOk; any code not listed here, unknown ones
    // included, gets the message that no connection could be made.
    switch (code) {
    case TransferLoginRefused:
        return MLTranslate(QStringLiteral("Zugang zur Web Site verweigert"));
    case TransferFolderMissing:
        return MLTranslate(QStringLiteral("Ziel-Verzeichnis nicht gefunden"));
    case TransferHostNotFound:
        return MLTranslate(QStringLiteral("Web Site nicht gefunden"));
    case TransferFolderNotMade:
        return MLTranslate(QStringLiteral("Ziel-Verzeichnis konnte nicht angelegt werden"));
    default:
        return MLTranslate(QStringLiteral("Verbindung ins Internet konnte nicht hergestellt werden"));
    }
}

namespace {

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    // The caption is translated, but the object name stays the fixed name given, whatever the
    // language.
    auto *b = new QPushButton(MLTranslate(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

TDWWebServerDefForm::TDWWebServerDefForm(QWidget *owner, const QStringList &files, TWebServer &server)
    : QDialog(owner), m_server(server)
{
    setObjectName(QStringLiteral("TDWWebServerDefForm"));
    setWindowTitle(MLTranslate(QStringLiteral("Dateien ins Internet hochladen")));
    setProperty("HelpContext", 10125);
    TPXAppCfg &cfg = AppCfg();
    // An empty value of the layout falls back to the one last confirmed in any dialog; e.g.
    // server.User "" with cfg.LastUser "u1" shows "u1", while server.User "u2" shows "u2".
    auto pick = [](const QString &own, const QString &last) { return own.isEmpty() ? last : own; };

    fld_Servername = new QLineEdit(pick(server.URL, cfg.LastURL), this);
    fld_HostDirName = new QLineEdit(pick(server.HostDir, cfg.LastHostDir), this);
    fld_Username = new QLineEdit(pick(server.User, cfg.LastUser), this);
    fld_PAssword = new QLineEdit(pick(server.Password, cfg.LastPassword), this);
    // The password is masked, though it arrives and leaves in clear through TWebServer and the
    // settings.
    fld_PAssword->setEchoMode(QLineEdit::Password);
    fld_UploadFiles = new QListWidget(this);
    fld_UploadFiles->addItems(files);
    rb_UseLAN = new QRadioButton(MLTranslate(QStringLiteral("&Bestehende Verbindung (z. B. LAN)")), this);
    rb_UseRAS = new QRadioButton(MLTranslate(QStringLiteral("D&FÜ-Verbindung")), this);
    fld_RASEntries = new QListWidget(this);
    // The stored choice stays in the layout untouched; here it cannot be
    // chosen, and the connection the system has is used.
    rb_UseLAN->setChecked(true);
    rb_UseRAS->setEnabled(false);
    rb_UseRAS->setToolTip(DialUpUnavailableText());
    fld_RASEntries->setEnabled(false);
    fld_RASEntries->setToolTip(DialUpUnavailableText());

    // One loop sets the object names of the four edits; btn_OKClick checks them in this same
    // order.
    const struct
    {
        QLineEdit *edit;
        const char *name;
    } names[] = {{fld_Servername, "fld_Servername"}, {fld_HostDirName, "fld_HostDirName"},
                 {fld_Username, "fld_Username"}, {fld_PAssword, "fld_PAssword"}};
    for (const auto &n : names)
        n.edit->setObjectName(QLatin1String(n.name));
    fld_UploadFiles->setObjectName(QStringLiteral("fld_UploadFiles"));
    rb_UseLAN->setObjectName(QStringLiteral("rb_UseLAN"));
    rb_UseRAS->setObjectName(QStringLiteral("rb_UseRAS"));
    fld_RASEntries->setObjectName(QStringLiteral("fld_RASEntries"));

    auto *target = new QGroupBox(MLTranslate(QStringLiteral("Hochladen nach")), this);
    auto *targetForm = new QFormLayout(target);
    targetForm->addRow(MLTranslate(QStringLiteral("&Web Site")), fld_Servername);
    targetForm->addRow(MLTranslate(QStringLiteral("&Verzeichnis")), fld_HostDirName);
    auto *login = new QGroupBox(MLTranslate(QStringLiteral("Login-Information")), this);
    auto *loginForm = new QFormLayout(login);
    loginForm->addRow(MLTranslate(QStringLiteral("Ben&utzername")), fld_Username);
    loginForm->addRow(MLTranslate(QStringLiteral("&Passwort")), fld_PAssword);
    auto *fileBox = new QGroupBox(MLTranslate(QStringLiteral("Dateien")), this);
    (new QVBoxLayout(fileBox))->addWidget(fld_UploadFiles);
    auto *access = new QGroupBox(MLTranslate(QStringLiteral("Internet-Zugang")), this);
    access->setToolTip(DialUpUnavailableText());
    auto *accessLayout = new QVBoxLayout(access);
    accessLayout->addWidget(rb_UseLAN);
    accessLayout->addWidget(rb_UseRAS);
    accessLayout->addWidget(fld_RASEntries);
    auto *reason = new QLabel(DialUpUnavailableText(), access);
    reason->setWordWrap(true);
    accessLayout->addWidget(reason);
    fld_RASEntries->setMaximumHeight(60);

    btn_OK = button(this, QStringLiteral("&Hochladen"), "btn_OK");
    btn_OK->setDefault(true);
    QPushButton *cancel = button(this, QStringLiteral("Abbrechen"), "btn_Abbrechen");
    QPushButton *help = button(this, QStringLiteral("&Hilfe"), "btn_Hilfe");
    // OK goes through btn_OKClick and not straight to accept, so an incomplete form keeps the
    // dialog open.
    connect(btn_OK, &QPushButton::clicked, this, &TDWWebServerDefForm::btn_OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(help, 10125);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    // Target and login sit in rows 0 and 1 of the left column, the file list spans both rows on
    // the right, and the access group spans both columns underneath.
    auto *grid = new QGridLayout;
    grid->addWidget(target, 0, 0);
    grid->addWidget(login, 1, 0);
    grid->addWidget(fileBox, 0, 1, 2, 1);
    grid->addWidget(access, 2, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TDWWebServerDefForm::btn_OKClick()
{
    // The first edit that is empty or only blanks gets the focus and the incomplete message;
    // nothing is written back then.
    for (QLineEdit *edit : {fld_Servername, fld_HostDirName, fld_Username, fld_PAssword}) {
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            ShowIncomplete(ControlCaption(edit));
            return;
        }
    }
    // The texts are stored as typed, untrimmed; only the emptiness check ignores blanks.
    m_server.URL = fld_Servername->text();
    m_server.HostDir = fld_HostDirName->text();
    m_server.User = fld_Username->text();
    m_server.Password = fld_PAssword->text();
    // DialUpEntry and UseDialUp keep what the layout holds.
    TPXAppCfg &cfg = AppCfg();
    // These last values fill the next dialog whose layout has the field empty.
    cfg.LastURL = m_server.URL;
    cfg.LastHostDir = m_server.HostDir;
    cfg.LastUser = m_server.User;
    cfg.LastPassword = m_server.Password;
    accept();
}

TDWWebUploadForm::TDWWebUploadForm(QWidget *owner, const QStringList &files, const TWebServer &server)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_files(files), m_server(server)
{
    setObjectName(QStringLiteral("TDWWebUploadForm"));
    // The flags give a title bar without a close button, so "Abbruch" is the only way to stop from
    // the window.
    setWindowTitle(MLTranslate(QStringLiteral("Hochladen läuft ...")));
    // A slash joins URL and folder only when neither side has one and a folder is given: "h" and
    // "d" show "h/d", while "h/" and "d", "h" and "/d", or "h" with an empty folder are shown as
    // they are.
    const bool slash = server.URL.endsWith(QLatin1Char('/')) || server.HostDir.startsWith(QLatin1Char('/'))
                       || server.HostDir.isEmpty();
    fld_HostDirName = new QLabel(server.URL + (slash ? QString() : QStringLiteral("/")) + server.HostDir, this);
    fld_HostDirName->setObjectName(QStringLiteral("fld_HostDirName"));
    fld_Dateiname = new QLabel(this);
    fld_Dateiname->setObjectName(QStringLiteral("fld_Dateiname"));
    fld_Dateiname->setMinimumWidth(320);
    pb_Status = new QProgressBar(this);
    pb_Status->setObjectName(QStringLiteral("pb_Status"));
    pb_Status->setTextVisible(false);
    btn_Abbruch = button(this, QStringLiteral("&Abbruch"), "btn_Abbruch");
    connect(btn_Abbruch, &QPushButton::clicked, this, &TDWWebUploadForm::btn_AbbruchClick);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("URL"), fld_HostDirName);
    form->addRow(MLTranslate(QStringLiteral("Datei")), fld_Dateiname);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pb_Status);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btn_Abbruch);
    row->addStretch();
    layout->addLayout(row);
}

TDWWebUploadForm::~TDWWebUploadForm() = default;

// Runs the whole transfer before it returns: a local event loop keeps the window painted and
// "Abbruch" clickable until FtpUpload emits finished. A stop with "Abbruch" returns -1 without a
// further message. Any other code other than TransferOk shows its text. TransferOk with fewer sent
// files than given shows the current-file message, yet still returns TransferOk.
int TDWWebUploadForm::UploadFiles()
{
    TransferServer target;
    target.host = m_server.URL;
    target.user = m_server.User;
    target.password = m_server.Password;
    target.caFile = CaFile;
    target.timeouts = {ConnectTimeoutMs, ResponseTimeoutMs};
    FtpUpload upload(target, m_server.HostDir, m_files);
    // m_upload points at the local object; it must be cleared before this function returns, or a
    // late click on "Abbruch" would reach a destroyed upload.
    m_upload = &upload;
    m_aborted = false;
    // Asked only when the target folder is missing; the yes/no answer decides whether the upload
    // creates it.
    upload.askCreateFolder = [this](const QString &) {
        return AskYesNo(MLTranslate(QStringLiteral("Ziel-Verzeichnis nicht gefunden")),
                        MLTranslate(QStringLiteral("Soll das Zielverzeichnis jetzt angelegt werden?")));
    };
    // Each status text of the transfer replaces the file label.
    connect(&upload, &NetTransfer::status, fld_Dateiname, &QLabel::setText);
    connect(&upload, &NetTransfer::progress, this, [this](qint64 done, qint64 total) {
        // Byte counts above the bar's range are scaled to thousandths.
        const qint64 max = total > 0 ? total : 1000;
        // The bar always runs from 0 to 1000: done 2500 of total 10000 shows 250; with no total,
        // done 300 is taken as 300 thousandths.
        pb_Status->setMaximum(1000);
        // The cap keeps the bar full when more bytes are reported than the total.
        pb_Status->setValue(int(qMin<qint64>(1000, done * 1000 / max)));
    });
    // Stays -1 unless finished delivers a code.
    int result = -1;
    QEventLoop loop;
    // The lambda captures result and loop by reference; both outlive it because the loop returns
    // before this function does.
    connect(&upload, &NetTransfer::finished, &loop, [&](int code) {
        result = code;
        loop.quit();
    });
    upload.start();
    loop.exec();
    // Waits without limit for the transfer to end fully before the local upload is destroyed.
    upload.wait(-1);
    m_upload = nullptr;
    // The click handler has already told the user, so no second message follows.
    if (m_aborted)
        return -1;
    if (result != TransferOk)
        ShowError(TransferResultText(result));
    else if (upload.sentFiles().size() < m_files.size())
        ShowError(MLTranslate(QStringLiteral("Die aktuelle Datei konnte nicht hochgeladen werden.")));
    return result;
}

void TDWWebUploadForm::btn_AbbruchClick()
{
    // Nothing happens outside UploadFiles or on a repeated click.
    if (!m_upload || m_aborted)
        return;
    // Set before abort so UploadFiles returns -1 whatever code finished brings.
    m_aborted = true;
    fld_Dateiname->setText(MLTranslate(QStringLiteral("+++ Verbindung schließen")));
    m_upload->abort();
    ShowMessageBox(windowTitle(), MLTranslate(QStringLiteral("Hochladen wurde abgebrochen")));
    // The window only hides here; UploadFiles still waits for finished before it returns.
    hide();
}

// Returns false only when the target dialog is cancelled; once it is accepted the result is true,
// whether or not the upload succeeds.
bool UploadWithDialog(QWidget *owner, const QStringList &files, TWebServer &server,
                      const std::function<bool()> &saveTarget)
{
    TDWWebServerDefForm dialog(owner, files, server);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A failing save only warns: the upload still runs with the entered values.
    if (saveTarget && !saveTarget())
        ShowMessageBox(dialog.windowTitle(),
                       MLTranslate(QStringLiteral("Das Passwort konnte nicht im Schlüsselbund gespeichert werden; "
                                                  "es gilt nur bis zum Programmende.")));
    TDWWebUploadForm upload(owner, files, server);
    // Centred on the available area of its screen before it is shown.
    if (const QScreen *screen = upload.screen())
        upload.move(screen->availableGeometry().center() - upload.rect().center());
    // Shown without a modal loop, because UploadFiles runs its own loop next.
    upload.show();
    upload.UploadFiles();
    return true;
}

TBackgroundUpload::TBackgroundUpload(QObject *parent) : QObject(parent) {}

// An upload under way is stopped; the worker ends before the copies go.
TBackgroundUpload::~TBackgroundUpload() = default;

bool TBackgroundUpload::Start(const QStringList &files, const TWebServer &server, QString *reason)
{
    // Writes the reason only when the caller asked for it; always returns false.
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // At most one upload at a time; m_upload is cleared only in finished.
    if (m_upload)
        return refuse(MLTranslate(QStringLiteral("Das vorige Hochladen läuft noch.")));
    // Until all copies succeed the folder lives in a local pointer, so a refusal removes it with
    // whatever was already copied.
    auto copies = std::make_unique<QTemporaryDir>();
    if (!copies->isValid())
        return refuse(MLTranslate(QStringLiteral("Die aktuelle Datei konnte nicht hochgeladen werden.")));
    QStringList sent;
    for (const QString &file : files) {
        // The server gets each file under its own name.
        const QString copy = copies->filePath(QFileInfo(file).fileName());
        if (!QFile::copy(file, copy))
            return refuse(MLTranslate(QStringLiteral("Die aktuelle Datei konnte nicht hochgeladen werden.")) + QLatin1Char(' ')
                          + QFileInfo(file).fileName());
        sent << copy;
    }
    TransferServer target;
    target.host = server.URL;
    target.user = server.User;
    target.password = server.Password;
    // Unlike the progress window, no certificate authority file is set here.
    target.timeouts = {ConnectTimeoutMs, ResponseTimeoutMs};
    // The copies are handed over only now, and are kept until finished because the transfer reads
    // them while it runs.
    m_copies = std::move(copies);
    // Counted from the copies made; finished compares the files actually sent with it.
    m_files = sent.size();
    m_upload = std::make_unique<FtpUpload>(target, server.HostDir, sent);
    // Queued, so finished runs later from this object's event loop and may destroy the upload
    // without doing so inside its own signal emission.
    connect(m_upload.get(), &NetTransfer::finished, this, &TBackgroundUpload::finished, Qt::QueuedConnection);
    m_upload->start();
    return true;
}

void TBackgroundUpload::finished(int result)
{
    // A finished arriving with no upload held is ignored.
    if (!m_upload)
        return;
    // The transfer ends fully before it is destroyed and before the copies it reads are removed.
    m_upload->wait(-1);
    const bool whole = m_upload->sentFiles().size() == m_files;
    // The upload goes before the copies, and both go before Done, so a handler of Done sees
    // Running() false and may start the next cycle.
    m_upload.reset();
    m_copies.reset();
    QString failure;
    if (result != TransferOk)
        failure = TransferResultText(result);
    else if (!whole)
        failure = MLTranslate(QStringLiteral("Die aktuelle Datei konnte nicht hochgeladen werden."));
    // Empty when the code is TransferOk and every file was sent.
    emit Done(failure);
}
