#include "core/MLTranslator.h"

namespace {
QString trimmedKey(const QString &text)
{
    int b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}
} // namespace

QString ExpandLineBreaks(const QString &text)
{
    QString s = text;
    return s.replace(QStringLiteral("\\\\n"), QStringLiteral("\r\n"));
}

QString RemoveAmpersands(const QString &text)
{
    QString s = text;
    return s.remove('&');
}

QString MLTranslate(const QString &text) { return ExpandLineBreaks(trimmedKey(text)); }

void MLTranslateForm(QWidget *) {}
