#pragma once

#include "deviceviews/DriverView.h"

class QSplitter;
class TAESTreiber;

// What a SportIdent driver shows beyond every driver view: the card-presence
// text and, in the trace window, the dump of the last card below the trace.
class TSIDriverView : public TDriverView
{
    Q_OBJECT
public:
    TSIDriverView(TAESTreiber *driver, QWidget *owner);
    ~TSIDriverView() override;

    // Shows the card presence ("Transponder im Feld") when set.
    QLabel *StatusLabel = nullptr;

    QGroupBox *GroupBox2;
    QPlainTextEdit *fld_Dump;
    QSplitter *Splitter1;

protected:
    SerialPort *Port() const override;
    void ClosePort() override;
    void SetLED(int state) override;
    void SetTraceEnabled(bool on) override;

private:
    void AppendDump(const QString &line);

    QPointer<TAESTreiber> m_driver;
};
