#include "reports/WebServer.h"

#include "core/TextUtil.h"

QString TWebServer::ToText() const
{
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(URL, HostDir, User, QString(), DialUpEntry, UseDialUp ? QStringLiteral("1") : QStringLiteral("0"));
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
