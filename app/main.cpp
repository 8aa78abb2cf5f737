#include "platform/Application.h"
#include "platform/SystemFormats.h"

#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv)
{
    PendrixApplication app(argc, argv);
    PendrixApplication::setApplicationName("Pendrix");
    SystemFormats::loadFromSystemLocale();

    QMainWindow window;
    window.setWindowTitle("Pendrix");
    window.resize(800, 600);
    window.show();

    // Lets scripts and tests start the program and see it end on its own.
    const int autoClose = qEnvironmentVariableIntValue("PENDRIX_AUTOCLOSE_MS");
    if (autoClose > 0)
        QTimer::singleShot(autoClose, &window, &QWidget::close);

    return app.exec();
}
