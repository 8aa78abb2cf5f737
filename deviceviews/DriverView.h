#pragma once

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class SerialPort;
class TPortLED;

// What a "not ready" box adds: the port that was tried and where another
// one is chosen ("Anschluss: /dev/ttyUSB0", "SPORTident / Einstellen").
QString PortNotReadyHint(const SerialPort *port, const QString &menuTitle = QStringLiteral("SPORTident"));

// What the user sees of a device driver, whatever the device: the port lamp
// a work window docks into one of its panels, the port settings dialog, the
// error boxes for errors the window does not handle itself (opened after the
// driver's pass has returned), and the trace window beside the window that
// uses the driver, open only when the driver's switch file holds the debug
// key. It listens to the driver's signals and never drives the device.
// TSIDriverView and TTimeTreiberView say which driver and what it shows.
class TDriverView : public QWidget
{
    Q_OBJECT
public:
    TPortLED *COMPortLED;
    QGroupBox *GroupBox1;
    QLabel *Label1;
    QPlainTextEdit *fld_Trace;

    // Moves the lamp into panel (which gets a layout when it has none).
    void AttachLED(QWidget *panel);
    // Closes the port, shows it closed and lets the user set it up; OK saves
    // the settings. The dialog stands over the owner's main window.
    void ConfigurePort();

protected:
    // led: the lamp this view shows (it becomes the view's child); owner: the
    // window that uses the driver.
    TDriverView(QObject *driver, TPortLED *led, QWidget *owner);

    // The driver's side, while it lives.
    virtual SerialPort *Port() const = 0;
    virtual void ClosePort() = 0;
    virtual void SetLED(int state) = 0;
    virtual void SetTraceEnabled(bool on) = 0;

    // What the trace window shows below the lamp: GroupBox1 or a widget holding it.
    void SetBody(QWidget *body);
    // A trace line; the memo keeps its last 200 lines once it holds more than 500.
    void AppendTrace(const QString &line);
    // A double click on memo prints it.
    void PrintOnDoubleClick(QPlainTextEdit *memo);
    // The trace window stands to the left of its owner, as high as it, with
    // the owner's caption after its own.
    void PlaceBesideOwner();
    // An error for the user, as a box (beep first when asked).
    // The box, then the owner's window in front again: a box that opened
    // while that window was still coming up hands the focus back to the
    // window behind it.
    void ShowDriverError(const QString &text, bool beep);

    bool DriverAlive() const { return !m_driver.isNull(); }
    QWidget *Owner() const { return m_owner; }

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QObject> m_driver;
    QPointer<QWidget> m_owner;
    QList<QPlainTextEdit *> m_printable;
};

// Keeps the last keep lines of memo once it holds more than above.
void CutMemo(QPlainTextEdit *memo, int above, int keep);
