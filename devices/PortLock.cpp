/*
 * Turns a serial port's refused open into German text for the user, passed through MLTranslate.
 * PortLockCause explains a lock file that kept the port closed, PortOpenFailureCause explains the
 * system's own refusal, and PortOpenFailureWayOn gives the step that lets the user open the port
 * after a permission refusal. Each function reads only the port's RefusingLock or OpenFailure and
 * returns an empty string when its case does not apply.
 */
#include "devices/PortLock.h"

#include "core/MLTranslator.h"
#include "platform/SerialPort.h"

#include <QCoreApplication>

QString PortLockCause(const SerialPort &port)
{
    const std::optional<SerialPortLock> &lock = port.RefusingLock();
    if (!lock)
        return QString();
    // This program's own lock: another of its windows has the port open,
    // named when it goes by a name in the window list.
    if (lock->Running && lock->Pid == QCoreApplication::applicationPid()) {
        const QString holder = SerialPortHolder(port.PortName());
        if (!holder.isEmpty())
            return port.PortName() + QStringLiteral(", ")
                   + MLTranslate(QStringLiteral("vom Fenster „%1“ dieses Programms belegt")).arg(holder);
        return port.PortName() + QStringLiteral(", ")
               + MLTranslate(QStringLiteral("von einem anderen Fenster dieses Programms belegt"));
    }
    // A lock held by another process, or this program's own lock whose process no longer runs, is
    // explained by the lock file and its owner.
    QString cause = port.PortName() + QStringLiteral(", ")
                    + MLTranslate(QStringLiteral("gesperrt durch die Sperrdatei %1 des Benutzers %2"))
                          .arg(lock->File, lock->Owner);
    // A pid of 0 or below gives no process to name; otherwise the text says whether that process
    // still runs.
    if (lock->Pid > 0)
        cause += QStringLiteral(", ")
                 + MLTranslate(lock->Running ? QStringLiteral("Prozess %1") : QStringLiteral("Prozess %1 läuft nicht mehr"))
                       .arg(lock->Pid);
    return cause;
}

QString PortOpenFailureCause(const SerialPort &port)
{
    const SerialPortOpenFailure &failure = port.OpenFailure();
    switch (failure.What) {
    case SerialPortOpenFailure::NotFound: return MLTranslate(QStringLiteral("Gerät nicht vorhanden"));
    case SerialPortOpenFailure::NoPermission:
        // An empty group means the refusal concerns the user's own rights on the device, not
        // membership in a group.
        if (failure.Group.isEmpty())
            return MLTranslate(QStringLiteral("keine Berechtigung für Benutzer %1")).arg(failure.User);
        // InGroupFile: the user is listed in the group, but the message tells him it takes effect
        // only after he logs in again.
        if (failure.InGroupFile)
            return MLTranslate(QStringLiteral("keine Berechtigung: Benutzer %1 ist in der Gruppe %2, aber erst nach "
                                              "der nächsten Anmeldung"))
                .arg(failure.User, failure.Group);
        return MLTranslate(QStringLiteral("keine Berechtigung: Benutzer %1 nicht in der Gruppe %2"))
            .arg(failure.User, failure.Group);
    case SerialPortOpenFailure::Other: return failure.Text;
    case SerialPortOpenFailure::None: break;
    }
    return QString();
}

QString PortOpenFailureWayOn(const SerialPort &port)
{
    const SerialPortOpenFailure &failure = port.OpenFailure();
    if (failure.What != SerialPortOpenFailure::NoPermission)
        return QString();
    if (failure.Group.isEmpty())
        return MLTranslate(QStringLiteral("Ein Administrator gibt dem Benutzer %1 Lese- und Schreibrechte auf %2, "
                                          "dann „Starten“."))
            .arg(failure.User, port.PortName());
    if (failure.InGroupFile)
        return MLTranslate(QStringLiteral("Melden Sie sich ab und wieder an, starten Sie das Programm neu, "
                                          "dann „Starten“."));
    // Here %1 is the user and %2 the group, so for the group dialout and a user named runner the
    // command reads usermod -aG dialout runner.
    return MLTranslate(QStringLiteral("Ein Administrator nimmt den Benutzer in die Gruppe auf "
                                      "(sudo usermod -aG %2 %1); danach melden Sie sich ab und wieder an, "
                                      "starten das Programm neu, dann „Starten“."))
        .arg(failure.User, failure.Group);
}
