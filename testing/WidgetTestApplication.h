#pragma once

#include "platform/widgets/Application.h"

// The application of the widget test programs: the program's own (its event
// entry catches what a handler throws) that also notices nested event loops,
// as the headless one does (testing/LoopNesting.h). Modal dialogs a test
// answers run loops of their own; tests that check the nesting run none.
class WidgetTestApplication : public PendrixApplication
{
public:
    using PendrixApplication::PendrixApplication;

    bool notify(QObject *receiver, QEvent *event) override;
};
