#pragma once

#include <QString>

class SerialPort;

// Why the port did not open, when another program's lock file kept it closed:
// the port, the lock file, its owner and whether its process still runs
// ("/dev/pts/5, gesperrt durch die Sperrdatei /var/lock/LCK..pts_5 des
// Benutzers root, Prozess 4711 läuft nicht mehr"), or that another window of
// this program holds it ("vom Fenster „Zeitnahme (ALGE - ohne Chip-System)“
// dieses Programms belegt", when that window is known); empty otherwise. The
// drivers add it to their "nicht bereit", so the user learns whose file it is.
QString PortLockCause(const SerialPort &port);

// Why the port did not open, when the system said: "Gerät nicht vorhanden",
// "keine Berechtigung: Benutzer anna nicht in der Gruppe dialout"; empty when
// it opened, or another program's lock file kept it (PortLockCause).
QString PortOpenFailureCause(const SerialPort &port);
// What lets the user open the port after a refused open: who puts him into
// the device's group, and that he logs in again; empty for any other cause.
QString PortOpenFailureWayOn(const SerialPort &port);
