#include "core/StartOpening.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/UrWKDaten.h"
#include "core/LoginRefusal.h"
#include "platform/Database.h"
#include "platform/FolderProbe.h"
#include "platform/MessageService.h"
#include "platform/ServerAnswer.h"
#include "platform/ServerStatus.h"

#include <QDir>

#include <QFileInfo>

#include <functional>
#include <utility>

// The boxes of an opening whose data may not answer, held back until it is
// known whether they did: a box that only tells waits; a question is asked
// only while the data answer (after the boxes held so far), else it is
// declined, which ends the opening with nothing done.
class THeldMessages : public MessageService
{
public:
    explicit THeldMessages(std::function<bool()> away) : m_away(std::move(away)), m_inner(MessageService::instance())
    {
        MessageService::install(this);
    }
    ~THeldMessages() override
    {
        // The program may have put another service in place meanwhile (an
        // end on a signal): that one stays.
        if (&MessageService::instance() == this)
            MessageService::install(&m_inner);
    }
    THeldMessages(const THeldMessages &) = delete;
    THeldMessages &operator=(const THeldMessages &) = delete;

    bool sawAway() const { return m_sawAway; }
    // The held boxes are shown now, in their order.
    void release()
    {
        const QList<MessageBoxRequest> held = std::exchange(m_held, {});
        for (const MessageBoxRequest &box : held)
            m_inner.showMessage(box);
    }
    void drop() { m_held.clear(); }

    ModalResult showMessage(const MessageBoxRequest &request) override
    {
        if (request.buttons.size() <= 1) {
            m_held.append(request);
            return request.buttons.isEmpty() ? ModalResult::None : request.buttons.first();
        }
        if (m_sawAway || m_away()) {
            m_sawAway = true;
            for (ModalResult no : {ModalResult::Cancel, ModalResult::No, ModalResult::Abort})
                if (request.buttons.contains(no))
                    return no;
            return request.buttons.last();
        }
        release();
        return m_inner.showMessage(request);
    }
    ModalResult waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready) override
    {
        release();
        return m_inner.waitForReady(request, ready);
    }
    void progressOpen(const QString &caption, const QString &text) override { m_inner.progressOpen(caption, text); }
    void progressUpdate(const QString &text, const QString &status, int position, int maximum) override
    {
        m_inner.progressUpdate(text, status, position, maximum);
    }
    void progressClose() override { m_inner.progressClose(); }
    std::optional<int> askNumber(const NumberRequest &request) override
    {
        release();
        return m_inner.askNumber(request);
    }
    int askNameSplit(Table &table) override
    {
        release();
        return m_inner.askNameSplit(table);
    }
    void setBusy(bool busy) override { m_inner.setBusy(busy); }

private:
    std::function<bool()> m_away;
    MessageService &m_inner;
    QList<MessageBoxRequest> m_held;
    bool m_sawAway = false;
};

bool DataAwaySince(const TUrWKDaten &data, int losses)
{
    if (!data.appCfg().IsRemote)
        return false;
    if (!QFileInfo(data.DataRoot()).isDir())
        return true;
    const ServerStatus &status = ServerStatus::instance();
    return data.IsClientServer() && (status.losses() != losses || !status.reachable());
}

bool ServerSlow(const TUrWKDaten &data)
{
    // What this thread's sessions wait for, not the status's word: that
    // speaks for every thread's sessions, and stays until an answer that
    // came is read.
    return data.IsClientServer() && ServerStatus::instance().reachable() && !ServerAnswersAgain();
}

bool WaitForSlowServer(const TUrWKDaten &data, const QString &what, const QString &whenBack, const QString &cancel)
{
    MessageBoxRequest box;
    box.caption = MLTranslate(QStringLiteral("Server antwortet langsam"));
    box.text = MLTranslate(QStringLiteral("Der Datenbank-Server %1 antwortet langsam."))
                   .arg(data.appCfg().Servername.trimmed())
               + QLatin1Char(' ') + what + QStringLiteral("\n\n")
               + MLTranslate(QStringLiteral("Pendrix wartet auf seine Antwort.")) + QLatin1Char(' ') + whenBack
               + QStringLiteral("\n\n") + cancel;
    box.type = MsgDlgType::Warning;
    box.buttons = {ModalResult::Cancel};
    box.buttonTexts = {MLTranslate(QStringLiteral("&Abbrechen"))};
    box.focused = ModalResult::Cancel;
    // Away meanwhile: the caller's next wait says so.
    const auto ready = [] {
        return !ServerStatus::instance().reachable() || ServerAnswersAgain();
    };
    return MessageService::instance().waitForReady(box, ready) == ModalResult::None;
}

int OpenLastWK(TUrWKDaten &data)
{
    for (;;) {
        const int losses = ServerStatus::instance().losses();
        THeldMessages held([&data, losses] { return DataAwaySince(data, losses); });
        const int result = data.OpenWK();
        if (result != 0 && (held.sawAway() || DataAwaySince(data, losses))) {
            held.drop();
            return OpenWKAway;
        }
        // A server too slow to answer is no competition not found: the start
        // waits for its answer and opens the competition then.
        if (result != 0 && ServerSlow(data)) {
            held.drop();
            if (WaitForSlowServer(
                    data, MLTranslate(QStringLiteral("Der zuletzt bearbeitete Wettkampf kann jetzt nicht geöffnet werden.")),
                    MLTranslate(QStringLiteral("Sobald er antwortet, wird der Wettkampf geöffnet.")),
                    MLTranslate(QStringLiteral("„Abbrechen“ startet ohne Wettkampf; er bleibt für den nächsten "
                                               "Start eingestellt."))))
                continue;
            return OpenWKPostponed;
        }
        held.release();
        return result;
    }
}

TOpeningWhileAway::TOpeningWhileAway(const TUrWKDaten *data) : m_data(data && data->appCfg().IsRemote ? data : nullptr)
{
    if (!m_data)
        return;
    m_losses = ServerStatus::instance().losses();
    m_held = std::make_unique<THeldMessages>(
        [data = m_data, losses = m_losses] { return DataAwaySince(*data, losses); });
}

TOpeningWhileAway::~TOpeningWhileAway()
{
    if (m_held)
        m_held->release();
}

bool TOpeningWhileAway::DataAway()
{
    if (!m_held)
        return false;
    // A server too slow to answer fails the opening as one that is away:
    // its opener waits for it.
    if (m_held->sawAway() || DataAwaySince(*m_data, m_losses) || ServerSlow(*m_data)) {
        m_held->drop();
        return true;
    }
    m_held->release();
    return false;
}

bool TOpeningWhileAway::WentAway() const
{
    return m_held && (m_held->sawAway() || DataAwaySince(*m_data, m_losses));
}

namespace {

// The box of a window that cannot open because the server refused the
// login: why, the way on, and "Wiederholen", which logs in once.
MessageBoxRequest refusedBox(const TUrWKDaten &data, const QString &title, const ServerLoginRefused &refusal)
{
    const QString server = data.appCfg().Servername.trimmed();
    const ServerSettings &settings = Database::server();
    const LoginRefusalWords words = LoginRefusalText(refusal, server, settings.user, settings.database, true);
    MessageBoxRequest box;
    box.caption = MLTranslate(QStringLiteral("Anmeldung am Server abgelehnt"));
    box.text = MLTranslate(QStringLiteral("Der Datenbank-Server %1 hat die Anmeldung des Benutzers „%2“ abgelehnt. Das "
                                          "Fenster „%3“ braucht seine Daten und kann jetzt nicht geöffnet werden."))
                   .arg(server, settings.user, title)
               + QLatin1Char(' ') + words.why + QStringLiteral("\n\n") + words.way + QStringLiteral("\n\n")
               + MLTranslate(QStringLiteral("Pendrix versucht es nicht von selbst wieder: „Wiederholen“ meldet sich "
                                            "erneut an, und gelingt es, öffnet sich das Fenster. „Abbrechen“ lässt es "
                                            "geschlossen."));
    if (!words.answer.isEmpty())
        box.text += QStringLiteral("\n\n") + words.answer;
    box.type = MsgDlgType::Error;
    box.buttons = {ModalResult::Retry, ModalResult::Cancel};
    box.buttonTexts = {MLTranslate(QStringLiteral("&Wiederholen")), MLTranslate(QStringLiteral("&Abbrechen"))};
    box.focused = ModalResult::None;
    return box;
}

} // namespace

bool WaitForDataToOpen(const TUrWKDaten &data, const QString &title)
{
    if (ServerSlow(data))
        return WaitForSlowServer(data,
                                 MLTranslate(QStringLiteral("Das Fenster „%1“ braucht seine Daten und kann jetzt nicht "
                                                            "geöffnet werden."))
                                     .arg(title),
                                 MLTranslate(QStringLiteral("Sobald er antwortet, öffnet sich das Fenster.")),
                                 MLTranslate(QStringLiteral("„Abbrechen“ lässt das Fenster geschlossen.")));
    if (data.IsClientServer()) {
        ServerStatus &status = ServerStatus::instance();
        for (;;) {
            if (status.reachable())
                return true;
            const std::unique_ptr<ServerLoginRefused> refusal = status.refused() ? ServerStatus::heldRefusal() : nullptr;
            if (!refusal)
                break; // away: the box below waits for the server's probe
            // Stands until a try the user asked for ends (a refusal again is
            // shown anew, with the server's answer of that try).
            const int losses = status.losses();
            const ModalResult answer = MessageService::instance().waitForReady(
                refusedBox(data, title, *refusal), [&status, losses] {
                    return status.reachable() || !status.refused() || status.losses() != losses;
                });
            if (answer == ModalResult::Retry)
                status.RetryLogin();
            else if (answer != ModalResult::None)
                return false;
        }
    }
    MessageBoxRequest box;
    QString what, whenBack;
    std::function<bool()> ready;
    std::shared_ptr<FolderProbe> probe;
    if (data.IsClientServer()) {
        const QString server = data.appCfg().Servername.trimmed();
        if (const QString refused = ServerSessionRefusedWords(server); !refused.isEmpty()) {
            // It answers, and has no session for this workstation.
            box.caption = MLTranslate(QStringLiteral("Server nimmt keine Sitzung an"));
            what = refused + QLatin1Char(' ')
                   + MLTranslate(QStringLiteral("Das Fenster „%1“ braucht seine Daten und kann jetzt nicht geöffnet "
                                                "werden."))
                         .arg(title);
            whenBack = MLTranslate(QStringLiteral("Pendrix versucht es alle 2 Sekunden von selbst wieder. Sobald er "
                                                  "eine Sitzung annimmt, öffnet sich das Fenster."));
        } else {
            box.caption = MLTranslate(QStringLiteral("Server nicht erreichbar"));
            what = MLTranslate(QStringLiteral("Der Datenbank-Server %1 antwortet nicht. Das Fenster „%2“ braucht "
                                              "seine Daten und kann jetzt nicht geöffnet werden."))
                       .arg(server, title);
            whenBack = MLTranslate(QStringLiteral("Pendrix wartet auf ihn und versucht es alle 2 Sekunden von selbst "
                                                  "wieder. Sobald er antwortet, öffnet sich das Fenster."));
        }
        // A server that answers and refuses the login ends the wait too: the
        // caller's next wait says why.
        ready = [] {
            const ServerStatus &status = ServerStatus::instance();
            return status.reachable() || (status.refused() && ServerStatus::heldRefusal());
        };
    } else {
        QString folder = data.DataRoot();
        while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
            folder.chop(1);
        box.caption = MLTranslate(QStringLiteral("Netzwerk-Ordner nicht erreichbar"));
        what = MLTranslate(QStringLiteral("Der Netzwerk-Ordner %1 wurde nicht gefunden. Das Fenster „%2“ braucht "
                                          "seine Daten und kann jetzt nicht geöffnet werden."))
                   .arg(QDir::toNativeSeparators(folder), title);
        whenBack = MLTranslate(QStringLiteral("Pendrix wartet auf ihn und sieht alle 2 Sekunden von selbst nach. "
                                              "Sobald er da ist, öffnet sich das Fenster."));
        // Looked at off this thread: the box stays answerable however long
        // a look at the folder takes.
        probe = std::make_shared<FolderProbe>(FolderProbe::IsDir(folder));
        ready = [probe] { return probe->Ready(); };
    }
    box.text = what + QStringLiteral("\n\n") + whenBack + QStringLiteral("\n\n")
               + MLTranslate(QStringLiteral("„Abbrechen“ lässt das Fenster geschlossen."));
    box.type = MsgDlgType::Warning;
    box.buttons = {ModalResult::Cancel};
    box.buttonTexts = {MLTranslate(QStringLiteral("&Abbrechen"))};
    box.focused = ModalResult::Cancel;
    if (MessageService::instance().waitForReady(box, ready) != ModalResult::None)
        return false;
    // Refused meanwhile: said as such, and tried again when the user asks.
    return !data.IsClientServer() || ServerStatus::instance().reachable() || WaitForDataToOpen(data, title);
}

QString ServerSessionRefusedWords(const QString &server)
{
    const ServerStatus &status = ServerStatus::instance();
    if (status.reachable())
        return {};
    // The detail of such a refusal begins with the words for its code.
    static const QString head = QStringLiteral("Der Server ");
    for (const char *state : {"53300", "57P03"}) {
        const QString refused = ServerSessionRefusedText(state);
        if (status.detail().startsWith(refused) && refused.startsWith(head))
            return MLTranslate(QStringLiteral("Der Datenbank-Server %1")).arg(server) + QLatin1Char(' ')
                   + MLTranslate(refused.mid(head.size()));
    }
    return {};
}
