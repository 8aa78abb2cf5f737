#pragma once

#include <QCoreApplication>

// The application of headless test programs: a plain QCoreApplication (no
// widget can be made under it) that also notices nested event loops. An event
// only the event loop delivers (a timer, a socket notifier, a queued call)
// that arrives while another one is still being handled means someone ran an
// event loop or processEvents inside a handler.
class HeadlessApplication : public QCoreApplication
{
public:
    HeadlessApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Loop events delivered inside another loop event's handler since the last reset.
    static int NestedDeliveries();
    static void ResetNestedDeliveries();
};
