#pragma once

#include "deviceviews/DriverView.h"
#include "deviceviews/PortLED.h"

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

// What a timing driver shows beyond every driver view: its lamp's hint is the
// driver's, and its switch file is "timedeb.cfg" in the program folder.
class TTimeTreiberView : public TDriverView
{
    Q_OBJECT
public:
    // owner: the window that uses the driver; the trace window stands to its left.
    TTimeTreiberView(TTimeTreiber *driver, QWidget *owner);

    void CheckDebugKey();

protected:
    SerialPort *Port() const override;
    void ClosePort() override;
    void SetLED(int state) override;
    void SetTraceEnabled(bool on) override;

private:
    QPointer<TTimeTreiber> m_driver;
};
