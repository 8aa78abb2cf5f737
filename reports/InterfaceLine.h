#pragma once

#include "core/AppCfg.h"
#include "core/TextUtil.h"

#include <QString>

// Builds one line of an interface file column by column in the form the user
// chose (AppCfg().InterfaceFormat): fixed width (each column cut or padded to
// its width) or delimited (each column followed by the column delimiter,
// texts enclosed in the text delimiter).
class InterfaceLineWriter
{
public:
    InterfaceLineWriter()
        : m_fixed(AppCfg().InterfaceFormat == 1), m_delimiter(CSVDelimiterChar()), m_quote(CSVStringDelimiter())
    {
    }
    // A text column (quoted in the delimited form).
    void text(const QString &value, int width, bool right = false) { add(value, width, right, true); }
    // A number, flag or time column (never quoted).
    void plain(const QString &value, int width, bool right = false) { add(value, width, right, false); }
    const QString &line() const { return m_line; }

private:
    void add(const QString &value, int width, bool right, bool quoted)
    {
        if (m_fixed) {
            m_line += PadText(value, width, right ? 2 : 0);
        } else {
            if (quoted && !m_quote.isEmpty()) {
                // The quote inside a value is doubled, else a first name
                // such as "Jack" would end the field early and shift every
                // column after it.
                QString inner = value;
                inner.replace(m_quote, m_quote + m_quote);
                m_line += m_quote + inner + m_quote;
            } else {
                m_line += value;
            }
            m_line += m_delimiter;
        }
    }
    bool m_fixed;
    QChar m_delimiter;
    QString m_quote;
    QString m_line;
};
