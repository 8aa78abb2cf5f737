#pragma once

#include "deviceviews/PortLED.h"

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class TTimeTreiber;

// The port-status lamp of a timing driver: the SportIdent lamp's colours, but
// its own shade for state 3.
class TTimePortLED : public TPortLED
{
    Q_OBJECT
public:
    using TPortLED::TPortLED;
    static QColor ColorOf(int state);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// What the user sees of a timing driver: the port-status lamp a finish window
// docks into a panel, the error boxes, the port settings dialog, and the trace
// window that only opens when "timedeb.cfg" in the program folder holds the
// debug key. It listens to the driver; the driver never waits for it.
class TTimeTreiberView : public QWidget
{
    Q_OBJECT
public:
    // owner: the window that uses the driver; the trace window stands to its left.
    TTimeTreiberView(TTimeTreiber *driver, QWidget *owner);

    TTimePortLED *COMPortLED;
    QGroupBox *GroupBox1;
    QLabel *Label1;
    QPlainTextEdit *fld_Trace;

    void AttachLED(QWidget *panel);
    // Closes the port and edits its settings; OK saves them.
    void ConfigurePort();
    void CheckDebugKey();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addTraceLine(const QString &line);
    void showError(const QString &text);

    QPointer<TTimeTreiber> m_driver;
    QPointer<QWidget> m_owner;
};
