#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One plain-text e-mail with at most one attached file, as the program sends
// it to a club.
struct MailMessage
{
    QString from;        // sender address
    QString toName;      // recipient's display name
    QString to;          // recipient address
    QString subject;
    QString body;        // lines separated by \n
    QString attachment;  // file to attach; empty for none
};

// Header text may come from the competition's tables: a line break in it
// would start a new header line of the mail, so CR and LF are taken out.
QString StripHeaderBreaks(const QString &text);
// The header form of a text: plain when it is printable ASCII, otherwise
// UTF-8 encoded words of at most 75 characters each.
QByteArray EncodeHeaderWord(const QString &text);
// "Name <address>" for a To header; the name quoted when it holds specials.
QByteArray FormatMailbox(const QString &name, const QString &address);
// The address alone, cleared of line breaks, blanks and angle brackets.
QString CleanAddress(const QString &address);

// The whole message in wire form (CRLF line ends). Fails (returns false and
// sets error) when the attachment cannot be read.
bool BuildMailMessage(const MailMessage &message, QByteArray &out, QString *error = nullptr,
                      const QDateTime &date = QDateTime::currentDateTime());

enum class MailToField { To, CC, BCC };
// "mailto:" (To), "mailto:?CC=" or "mailto:?BCC=" followed by each address,
// percent-encoded, and a comma.
QString BuildMailTo(MailToField field, const QStringList &addresses);
