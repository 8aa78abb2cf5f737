#include "reports/WebServer.h"


namespace {

// A value with the delimiter in it, or one that begins with the quote, is
// written in quotes with inner quotes doubled; every other value stays bare,
// as files of earlier versions have it.
QString quoted(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')))
        return value;
    QString inner = value;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Reads one value at pos (0-based): a quoted value up to its closing quote
// (a doubled quote stands for one), else up to the next ";".
QString field(const QString &text, qsizetype &pos)
{
    if (pos >= text.size())
        return {};
    if (text.at(pos) == QLatin1Char('"')) {
        QString out;
        qsizetype i = pos + 1;
        for (; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    out += QLatin1Char('"');
                    ++i;
                    continue;
                }
                break;
            }
            out += text.at(i);
        }
        pos = i + 1;
        if (pos < text.size() && text.at(pos) == QLatin1Char(';'))
            ++pos;
        return out;
    }
    const qsizetype next = text.indexOf(QLatin1Char(';'), pos);
    const QString out = text.mid(pos, next < 0 ? -1 : next - pos);
    pos = next < 0 ? text.size() : next + 1;
    return out;
}

} // namespace

QString TWebServer::ToText() const
{
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(quoted(URL), quoted(HostDir), quoted(User), QString(), quoted(DialUpEntry),
             UseDialUp ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TWebServer::FromText(const QString &text)
{
    if (text.isEmpty())
        return true;
    qsizetype pos = 0;
    auto next = [&] { return field(text, pos); };
    URL = next();
    HostDir = next();
    User = next();
    // Files of earlier versions still carry the password; the layout moves it
    // to the secret store when it is saved.
    const QString password = next();
    if (!password.isEmpty())
        Password = password;
    DialUpEntry = next();
    UseDialUp = next() == QLatin1String("1");
    return true;
}
