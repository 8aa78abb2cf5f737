#include "core/InterfaceLine.h"

#include "core/AppCfg.h"
#include "core/TextUtil.h"

InterfaceLineFormat InterfaceLineFormatFromSettings()
{
    InterfaceLineFormat f;
    f.fixedWidth = AppCfg().InterfaceFormat == 1;
    f.delimiter = CSVDelimiterChar();
    const QString quote = CSVStringDelimiter();
    f.quote = quote.isEmpty() ? QChar() : quote.front();
    return f;
}

InterfaceLineWriter::InterfaceLineWriter() : m_format(InterfaceLineFormatFromSettings()) {}

InterfaceLineWriter::InterfaceLineWriter(const InterfaceLineFormat &format) : m_format(format) {}

void InterfaceLineWriter::add(const QString &value, int width, bool right, bool quoted)
{
    if (m_format.fixedWidth) {
        m_line += PadText(value, width, right ? 2 : 0);
        return;
    }
    // A bare column (a number, an amount, a date) that holds the column
    // delimiter, such as "12,50" in a file delimited by commas, is enclosed
    // too: bare, it would split in two on reading.
    if (!quoted)
        quoted = value.contains(m_format.delimiter);
    if (quoted && !m_format.quote.isNull()) {
        // The text delimiter inside a value is doubled, else a name such as
        // Herren "Elite" would end the field early and shift every column
        // after it when the file is read back.
        QString inner = value;
        inner.replace(m_format.quote, QString(2, m_format.quote));
        m_line += m_format.quote + inner + m_format.quote;
    } else {
        m_line += value;
    }
    m_line += m_format.delimiter;
}
