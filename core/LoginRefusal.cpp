/*
 * Turns a refused server login into translated German texts: a reason, a way out and the server's
 * own detail. LoginRefusalText builds these three parts by the refusal reason. It points to the
 * desktop keyring or to the password file, depending on whether a file was involved and whether
 * the program is already running. LoginRefusedWhileRunningText wraps the parts into a full message
 * for the current server settings. LoginRefusedLine gives only a short status line.
 */
#include "core/LoginRefusal.h"

#include "core/MLTranslator.h"
#include "core/UrWKDaten.h"
#include "platform/Database.h"

#include <QDir>

LoginRefusalWords LoginRefusalText(const ServerLoginRefused &e, const QString &server, const QString &user,
                                   const QString &database, bool running)
{
    // The keyring hint is built once up front because several reasons mention it; its key comes
    // from ServerPasswordKey for this server and user.
    const QString keyring =
        MLTranslate(QStringLiteral("im Schlüsselbund des Desktops (Dienst „Pendrix“, Schlüssel „%1“)"))
            .arg(ServerPasswordKey(server, user));
    // The path is shown in the platform's own separators, and an empty path is taken as no
    // password file.
    const QString file = QDir::toNativeSeparators(e.passwordFile());
    QString why, way;
    switch (e.reason()) {
    case ServerLoginRefused::WrongPassword:
        if (running) {
            // The sessions of this run log in with the password they began
            // with: one entered on this workstation now counts from the next start.
            why = file.isEmpty() ? MLTranslate(QStringLiteral("Das Passwort ist falsch."))
                                 : MLTranslate(QStringLiteral("Das Passwort aus der Datei %1 ist falsch.")).arg(file);
            // The %2 slot gets either the keyring hint or the phrase naming the file, so one
            // sentence covers both places a password can be kept.
            way = MLTranslate(QStringLiteral("Wurde das Passwort des Benutzers „%1“ auf dem Server geändert, bitte dort "
                                             "das bisherige wieder setzen und „Wiederholen“ wählen, oder das neue "
                                             "Passwort %2 eintragen und Pendrix neu starten: Zeiten, die warten, "
                                             "bleiben dabei erhalten."))
                      .arg(user, file.isEmpty() ? keyring
                                                : MLTranslate(QStringLiteral("in die Datei %1")).arg(file));
        } else if (file.isEmpty()) {
            // At start-up without a file, the keyring is the only place offered for the password.
            why = MLTranslate(QStringLiteral("Das Passwort ist falsch."));
            way = MLTranslate(QStringLiteral("Bitte das richtige Passwort %1 eintragen.")).arg(keyring);
        } else {
            // With a file, the user may correct the file's line or use the keyring instead, so
            // both %1 and %2 are filled.
            why = MLTranslate(QStringLiteral("Das Passwort aus der Datei %1 ist falsch.")).arg(file);
            way = MLTranslate(QStringLiteral("Bitte in %1 die Zeile für diesen Server berichtigen "
                                             "(Server:Port:Datenbank:Benutzer:Passwort) oder das Passwort %2 "
                                             "eintragen."))
                      .arg(file, keyring);
        }
        break;
    case ServerLoginRefused::PasswordFileIgnored:
        // The file's mode is shown beside its name so the user sees why the file was skipped.
        why = MLTranslate(QStringLiteral("Die Passwort-Datei %1 ist für andere lesbar (Modus %2); sie wird deshalb "
                                         "nicht benutzt, und ohne Passwort lässt der Server niemanden herein."))
                  .arg(file, e.passwordFileMode());
        way = MLTranslate(QStringLiteral("Bitte die Datei nur für den eigenen Benutzer lesbar machen (Modus 0600), im "
                                         "Terminal: chmod 600 %1"))
                  .arg(file);
        break;
    case ServerLoginRefused::NoPassword:
        why = MLTranslate(QStringLiteral("Der Server verlangt ein Passwort, es ist aber keines hinterlegt."));
        // With no known file the usual ~/.pgpass name is offered. The example line takes the host
        // and port parsed from the server name, then the database and user. Every %2 gets the same
        // path.
        way = MLTranslate(QStringLiteral("Bitte das Passwort %1 eintragen, oder in der Datei %2 die Zeile "
                                         "„%3:%4:%5:%6:Passwort“ anlegen; die Datei muss Modus 0600 haben "
                                         "(chmod 600 %2)."))
                  .arg(keyring, file.isEmpty() ? QStringLiteral("~/.pgpass") : file,
                       ServerSettings::fromServerName(server, user, QString()).host,
                       QString::number(ServerSettings::fromServerName(server, user, QString()).port), database, user);
        break;
    case ServerLoginRefused::NotAdmitted:
        why = MLTranslate(QStringLiteral("Der Server lässt den Benutzer „%1“ von diesem Arbeitsplatz aus nicht herein: "
                                         "seine Zugangsdatei pg_hba.conf hat keine Zeile dafür, oder den Benutzer "
                                         "gibt es auf dem Server nicht."))
                  .arg(user);
        // The database and user fill both the example access line and the hint for creating the
        // user.
        way = MLTranslate(QStringLiteral("Bitte auf dem Server-PC in pg_hba.conf eine Zeile für diesen Arbeitsplatz "
                                         "eintragen, z. B. „hostssl %1 %2 192.168.0.0/24 scram-sha-256“, den Benutzer "
                                         "wenn nötig anlegen (createuser --pwprompt %2) und den Server neu laden "
                                         "(systemctl reload postgresql)."))
                  .arg(database, user);
        break;
    case ServerLoginRefused::NoDatabase:
        why = MLTranslate(QStringLiteral("Die Datenbank „%1“ gibt es auf dem Server nicht.")).arg(database);
        // The user becomes the owner in the suggested command, and the database is the name the
        // login asked for.
        way = MLTranslate(QStringLiteral("Bitte auf dem Server-PC anlegen: su postgres -c \"createdb --owner %1 %2\"."))
                  .arg(user, database);
        break;
    }
    // answer stays empty unless the server sent a detail. simplified() folds whitespace and line
    // breaks into single spaces, so a detail made only of whitespace is dropped.
    LoginRefusalWords words{why, way, {}};
    const QString detail = e.detail().simplified();
    if (!detail.isEmpty())
        words.answer = MLTranslate(QStringLiteral("Antwort des Servers: %1")).arg(detail);
    return words;
}

QString LoginRefusedLine(const ServerLoginRefused &e)
{
    QString why;
    // Short reason words for the same five reasons, fitted into one line of a window.
    switch (e.reason()) {
    case ServerLoginRefused::WrongPassword: why = MLTranslate(QStringLiteral("Passwort falsch")); break;
    case ServerLoginRefused::NoPassword: why = MLTranslate(QStringLiteral("kein Passwort hinterlegt")); break;
    case ServerLoginRefused::PasswordFileIgnored:
        why = MLTranslate(QStringLiteral("Passwort-Datei für andere lesbar"));
        break;
    case ServerLoginRefused::NotAdmitted: why = MLTranslate(QStringLiteral("Benutzer hier nicht zugelassen")); break;
    case ServerLoginRefused::NoDatabase: why = MLTranslate(QStringLiteral("Datenbank fehlt")); break;
    }
    return MLTranslate(QStringLiteral("Anmeldung am Server abgelehnt (%1) – beheben, dann „Wiederholen“ im Hauptfenster"))
        .arg(why);
}

QString LoginRefusedWhileRunningText(const ServerLoginRefused &e, const QString &server)
{
    // User and database come from the program's current server settings, while the server name
    // shown is the one the caller passes.
    const ServerSettings settings = Database::server();
    const LoginRefusalWords words = LoginRefusalText(e, server, settings.user, settings.database, true);
    // The parts are joined by blank lines: headline with reason, way out, the note that no retry
    // happens by itself, then the server's answer if there is one.
    QString text = MLTranslate(QStringLiteral("Der Datenbank-Server %1 hat die Anmeldung des Benutzers „%2“ abgelehnt."))
                       .arg(server, settings.user)
                   + QLatin1Char(' ') + words.why + QStringLiteral("\n\n") + words.way + QStringLiteral("\n\n")
                   + MLTranslate(QStringLiteral("Pendrix versucht es nicht von selbst wieder: „Wiederholen“ meldet sich "
                                                "erneut an. Zeiten, die bis dahin genommen werden, warten auf diesem "
                                                "Arbeitsplatz und werden danach gespeichert."));
    if (!words.answer.isEmpty())
        text += QStringLiteral("\n\n") + words.answer;
    return text;
}
