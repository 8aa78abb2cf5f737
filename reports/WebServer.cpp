#include "reports/WebServer.h"

#include <QStringList>

namespace {

// One ";"-delimited value with optional double quotes (doubled quotes inside);
// false for an unterminated quote.
bool takeField(const QString &text, int &pos, QString &value)
{
    value.clear();
    if (pos < text.size() && text.at(pos) == '"') {
        ++pos;
        for (;;) {
            if (pos >= text.size())
                return false;
            const QChar c = text.at(pos++);
            if (c == '"') {
                if (pos < text.size() && text.at(pos) == '"') {
                    value += '"';
                    ++pos;
                    continue;
                }
                break;
            }
            value += c;
        }
        while (pos < text.size() && text.at(pos) != ';')
            ++pos;
    } else {
        while (pos < text.size() && text.at(pos) != ';')
            value += text.at(pos++);
    }
    if (pos < text.size())
        ++pos; // the delimiter
    return true;
}

} // namespace

QString TWebServer::ToText() const
{
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(URL, HostDir, User, QString(), DialUpEntry, UseDialUp ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TWebServer::FromText(const QString &text)
{
    if (text.isEmpty())
        return true;
    int pos = 0;
    QString *targets[] = {&URL, &HostDir, &User, nullptr, &DialUpEntry};
    for (QString *t : targets) {
        QString v;
        if (!takeField(text, pos, v))
            return false;
        if (t)
            *t = v;
        else if (!v.isEmpty())
            Password = v; // files of earlier versions still carry it
    }
    QString flag;
    if (!takeField(text, pos, flag))
        return false;
    UseDialUp = flag == QLatin1String("1");
    return true;
}
