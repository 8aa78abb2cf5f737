#pragma once

#include <QChar>
#include <QString>

// The form of a text interface file: fixed width, or delimited with a
// column delimiter and a text delimiter.
struct InterfaceLineFormat
{
    bool fixedWidth = false;
    QChar delimiter = QLatin1Char(';');
    QChar quote = QLatin1Char('"'); // null: texts are not enclosed
};
// The form of the program settings: AppCfg().InterfaceFormat 1 is fixed
// width, any other value delimited by CSVDelimiterChar() and
// CSVStringDelimiter().
InterfaceLineFormat InterfaceLineFormatFromSettings();

// Builds one line of a text interface file column by column: fixed width
// (each column cut or padded to its width, numbers to the right) or
// delimited (each column, the last one included, followed by the column
// delimiter; texts enclosed in the text delimiter, which is doubled inside
// them). Every interface file of
// the program (categories, clubs, participants, fees, archive, lost cards) is
// written through it, so they all read back through ReadImportField.
class InterfaceLineWriter
{
public:
    // In the form of the program settings.
    InterfaceLineWriter();
    explicit InterfaceLineWriter(const InterfaceLineFormat &format);

    // A text column (enclosed in the delimited form).
    void text(const QString &value, int width, bool right = false) { add(value, width, right, true); }
    // A number, flag, date or time column (enclosed only when it holds the
    // column delimiter).
    void plain(const QString &value, int width, bool right = false) { add(value, width, right, false); }
    const QString &line() const { return m_line; }

private:
    void add(const QString &value, int width, bool right, bool quoted);
    InterfaceLineFormat m_format;
    QString m_line;
};
