#include "reports/RptText.h"

#include "platform/SystemFormats.h"

#include <QDateTime>
#include <QLocale>

namespace reports {

QString PadText(const QString &text, int width, int alignment)
{
    if (width <= 0)
        return {};
    if (alignment == 2)
        return text.size() >= width ? text.right(width) : QString(width - text.size(), ' ') + text;
    if (alignment == 1) {
        QString t = text.trimmed();
        if (t.size() > width)
            return t.right(width);
        while (t.size() < width)
            t = ' ' + t + ' ';
        if (t.size() > width)
            t.remove(0, 1);
        return t;
    }
    return text.size() >= width ? text.left(width) : text + QString(width - text.size(), ' ');
}

QString NowText()
{
    const SystemFormats &f = SystemFormats::current();
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale::system().toString(now.date(), QStringLiteral("ddd")) + ' '
        + now.date().toString(f.shortDateFormat) + ' ' + now.time().toString(f.shortTimeFormat);
}

} // namespace reports

namespace {
QString &productLine()
{
    static QString text = QStringLiteral("Pendrix");
    return text;
}
} // namespace

QString ProductLine() { return productLine(); }
void SetProductLine(const QString &text) { productLine() = text; }
