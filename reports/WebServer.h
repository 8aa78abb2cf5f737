#pragma once

#include <QString>

// An upload target of a report layout. The layout file keeps it as one text:
// URL;HostDir;User;Password;DialUpEntry;UseDialUp.
class TWebServer
{
public:
    QString URL;
    QString HostDir;
    QString User;
    QString Password;
    QString DialUpEntry;
    bool UseDialUp = true;

    // The password is not part of the text: layout files are shared and copied
    // between machines, so it never goes into them in clear. The layout keeps
    // it in the secret store instead.
    QString ToText() const;
    // The values as the delimited-field reader takes them; an empty text leaves
    // the object as it is.
    bool FromText(const QString &text);

    bool operator==(const TWebServer &) const = default;
};
