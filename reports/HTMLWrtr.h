#pragma once

#include "reports/RptFont.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A structural error of the tag writer (an element closed that is not open, a
// table cell outside a row, a missing included file, ...).
class EHTMLError : public std::runtime_error
{
public:
    EHTMLError(int number, const QString &message)
        : std::runtime_error(message.toStdString()), Number(number), Message(message)
    {
    }
    int Number;
    QString Message;
};

// An HTML feature outside plain HTML 2, reported only when asked for.
class EHTMLWarning : public std::runtime_error
{
public:
    EHTMLWarning(const QString &message, const QString &tag)
        : std::runtime_error(message.toStdString()), Message(message), TagText(tag)
    {
    }
    QString Message;
    QString TagText;
};

// A file that cannot be created or written.
class EFileWriteError : public std::runtime_error
{
public:
    explicit EFileWriteError(const QString &fileName)
        : std::runtime_error(("Datei kann nicht geschrieben werden: " + fileName).toStdString()), FileName(fileName)
    {
    }
    QString FileName;
};

enum THTMLError { erErrors = 1, erWarnings = 2, erNetscape = 4, erIExplorer = 8, erHTML3 = 16 };

// Style elements by number.
enum THTMLStyle {
    hsBold = 0, hsItalic = 1, hsUnderline = 2, hsTT = 3, hsEm = 4, hsStrong = 5, hsCode = 6, hsSamp = 7,
    hsKbd = 8, hsCite = 9, hsDfn = 10, hsVar = 11, hsBlockquote = 12, hsBlink = 13, hsNobr = 14, hsSup = 15,
    hsSub = 16, hsIns = 17, hsDel = 18, hsSmall = 19, hsBig = 20, hsAddress = 21, hsPre = 22, hsCenter = 23
};

// Writes one HTML file at a time with checks of its structure. Text is written
// in Windows-1252; the head declares that encoding so any browser shows
// umlauts right. Texts are written as given: callers escape what is not markup.
class THTMLWriter
{
public:
    THTMLWriter() = default;
    ~THTMLWriter();

    QString Filename = QStringLiteral("htmlwrtr.htm");
    int Errors = erErrors | erWarnings;
    bool IncludeMIMEType = false;

    void BeginFile();
    void WriteTitle(const QString &text);
    // clNone leaves a colour out.
    void WriteBody(const QString &background, TColor bgcolor, bool fixed, TColor alink, TColor vlink, TColor link,
                   TColor text);
    // size 0 leaves it out; sign is 0, '-' or '+'.
    void StartFont(int size, char sign, TColor color, const QString &face);
    void EndFont();
    void StartStyle(THTMLStyle style);
    void EndStyle(THTMLStyle style);
    static QString StyledText(THTMLStyle style, const QString &text);
    static QString FontText(const QString &text, int size, char sign, TColor color, const QString &face);
    QString LinkText(const QString &text, const QString &url, const QString &name = QString()) const;
    static QString BreakTag() { return QStringLiteral("<br>"); }
    // width < 0 means -width percent, 0 leaves it out; clNone leaves a colour out.
    void StartTable(int border, int width, const QString &captionAlign, const QString &captionVAlign,
                    const QString &caption, TColor bgcolor, TColor bordercolor, TColor bordercolorlight,
                    TColor bordercolordark, int cellpadding, int cellspacing);
    void EndTable();
    void StartRow(const QString &align = QString(), const QString &valign = QString(), TColor bgcolor = clNone);
    void EndRow();
    void WriteCell(const QString &text, int rowspan, int colspan, const QString &align, const QString &valign,
                   int width, TColor bgcolor = clNone);
    void WriteSimpleCell(const QString &text);
    void WriteRule();
    void WriteText(const QString &text);
    void IncludeFile(const QString &fileName);
    void EndFile();

    static QString ColorText(TColor color);
    static QString StyleName(THTMLStyle style);

private:
    void write(const QByteArray &bytes);
    void writeText(const QString &text) { write(encode(text)); }
    void writeLine(const QString &text) { writeText(text + QStringLiteral("\r\n")); }
    static QByteArray encode(const QString &text);
    void startHead();
    void error(int number, const QString &message) const;
    void warning(int kind, const QString &message, const QString &tag) const;
    void refuseInHeadOrMap() const;
    void closeTag(const QString &name);
    bool isOpen(const QString &name) const { return m_tags.contains(name); }

    QFile m_file;
    bool m_openFailed = false;
    bool m_contentTypeWritten = false;
    bool m_headWritten = false;
    bool m_inHead = false;
    bool m_titleWritten = false;
    bool m_inBody = false;
    bool m_inMap = false;
    bool m_inForm = false;
    bool m_fileIncluded = false;
    int m_tableDepth = 0;
    QStringList m_tags;
};

// Escapes a text for HTML: "&", "<" and ">" become entities, characters that
// Windows-1252 lacks become numeric character references.
QString HTMLEscape(const QString &text);
