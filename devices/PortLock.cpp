#include "devices/PortLock.h"

#include "core/MLTranslator.h"
#include "platform/SerialPort.h"

QString PortLockCause(const SerialPort &port)
{
    const std::optional<SerialPortLock> &lock = port.RefusingLock();
    if (!lock)
        return QString();
    QString cause = port.PortName() + QStringLiteral(", ")
                    + MLTranslate(QStringLiteral("gesperrt durch die Sperrdatei %1 des Benutzers %2"))
                          .arg(lock->File, lock->Owner);
    if (lock->Pid > 0)
        cause += QStringLiteral(", ")
                 + MLTranslate(lock->Running ? QStringLiteral("Prozess %1") : QStringLiteral("Prozess %1 läuft nicht mehr"))
                       .arg(lock->Pid);
    return cause;
}
