#include "reports/WebServer.h"

#include "core/TextUtil.h"

namespace {

// A value holding the separator (an address such as "ftp://host/dir;type=i")
// or starting with the quote is written quoted, so it reads back whole
// instead of shifting every field after it. So is one with blanks at either
// end: the settings file trims its lines, which would cut them off.
QString field(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')) && value.trimmed() == value)
        return value;
    QString inner = value;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

QString TWebServer::ToText() const
{
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(field(URL), field(HostDir), field(User), QString(), field(DialUpEntry),
             UseDialUp ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TWebServer::FromText(const QString &text)
{
    if (text.isEmpty())
        return true;
    int pos = 1;
    auto next = [&] { return ExtractCSVField(pos, text, ';', '"'); };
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
