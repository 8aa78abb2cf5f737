#pragma once

#include <QString>

class SerialPort;

// Why the port did not open, when another program's lock file kept it closed:
// the port, the lock file, its owner and whether its process still runs
// ("/dev/pts/5, gesperrt durch die Sperrdatei /var/lock/LCK..pts_5 des
// Benutzers root, Prozess 4711 läuft nicht mehr"); empty otherwise. The
// drivers add it to their "nicht bereit", so the user learns whose file it is.
QString PortLockCause(const SerialPort &port);
