#pragma once

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class TAESTreiber;
class TPortLED;

// What a SportIdent driver shows: the port lamp a window docks into one of its
// panels, the card-presence text, error boxes for errors the window does not
// handle itself, and the trace window that only opens when the switch file
// holds the debug key. It listens to the driver's signals and never drives
// the station itself.
class TSIDriverView : public QWidget
{
    Q_OBJECT
public:
    TSIDriverView(TAESTreiber *driver, QWidget *owner);
    ~TSIDriverView() override;

    // Shows the card presence ("Transponder im Feld") when set.
    QLabel *StatusLabel = nullptr;

    TPortLED *COMPortLED;
    QGroupBox *GroupBox1;
    QLabel *Label1;
    QPlainTextEdit *fld_Trace;
    QGroupBox *GroupBox2;
    QPlainTextEdit *fld_Dump;
    QSplitter *Splitter1;

    void AttachLED(QWidget *panel);
    // Closes the port and lets the user set it up; saves on OK.
    void ConfigurePort();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AppendTrace(const QString &line);
    void AppendDump(const QString &line);
    void PrintMemo(QPlainTextEdit *memo);

    QPointer<TAESTreiber> m_driver;
    QPointer<QWidget> m_owner;
};
