/*
 * Cuts the received byte stream into messages. Feed strips DLE escapes into m_line, keeping a
 * parallel m_literal flag per byte, then calls ExtractMessage from the buffer's start and removes
 * what it consumed; unfinished bytes wait for the next Feed. IsFrameByte counts only unescaped
 * bytes as STX, ETX, ACK or NAK, and LengthAt decides where a frame ends.
 */
#include "devices/SIFrameReader.h"

#include "devices/SILink.h"

int TSICommandLengths::LengthAt(const QByteArray &line, int commandAt) const
{
    const auto command = quint8(line.at(commandAt));
    if (Variable.count(command)) {
        // Until the count byte has arrived, 255 makes the size check in ExtractMessage wait.
        // Otherwise a count of 10 gives 15, and a count of 0 stands for 256 and gives 261.
        if (commandAt + 4 >= line.size())
            return 255;
        const int count = quint8(line.at(commandAt + 4));
        return (count == 0 ? 256 : count) + 5;
    }
    const auto it = Fixed.find(command);
    return it == Fixed.end() ? 0 : it->second;
}

TSIFrameReader::TSIFrameReader(TSICommandLengths lengths, int bufferLimit)
    : m_lengths(std::move(lengths))
    , m_limit(bufferLimit)
{
}

void TSIFrameReader::Clear()
{
    m_line.clear();
    m_literal.clear();
    m_dlePending = false;
    m_messages.clear();
}

bool TSIFrameReader::Feed(const QByteArray &raw)
{
    // A DLE left pending at the end of the previous chunk carries over only while unfinished bytes
    // remain.
    if (m_line.isEmpty())
        m_dlePending = false;
    for (char c : raw) {
        // A DLE marks the next byte literal, so a doubled DLE yields one literal DLE byte.
        if (c == SI::DLE && !m_dlePending) {
            m_dlePending = true;
            continue;
        }
        m_line.append(c);
        m_literal.append(m_dlePending ? '\1' : '\0');
        m_dlePending = false;
    }
    int position = 0;
    QByteArray message;
    while (ExtractMessage(position, message))
        m_messages.append(message);
    const qsizetype consumed = qMin<qsizetype>(position, m_line.size());
    m_line.remove(0, consumed);
    m_literal.remove(0, consumed);
    // Only bytes left after cutting count against the limit.
    if (m_line.size() > m_limit) {
        m_line.clear();
        m_literal.clear();
        m_dlePending = false;
        return false;
    }
    return true;
}

bool TSIFrameReader::ExtractMessage(int &position, QByteArray &message)
{
    const int size = int(m_line.size());
    if (position >= size)
        return false;
    const char first = m_line.at(position);
    if (IsFrameByte(position, SI::ACK) || IsFrameByte(position, SI::NAK)) {
        message = QByteArray(1, first);
        ++position;
        return true;
    }
    int from = position;
    for (;;) {
        int stx = NextStx(from);
        if (stx < 0) {
            // Without any STX, everything from position on is discarded.
            position = size;
            return false;
        }
        // A doubled STX opens one frame (no command byte is STX).
        while (stx + 1 < size && IsFrameByte(stx + 1, SI::STX))
            ++stx;
        // A lone STX at the end is kept until its command byte arrives.
        if (stx == size - 1) {
            position = stx;
            return false;
        }
        const int commandAt = stx + 1;
        const int length = m_lengths.LengthAt(m_line, commandAt);
        if (length == 0) {
            message = m_line.mid(commandAt);
            position = size;
            return true;
        }
        // Incomplete frame: it stays from its STX on. A command at index 1 with length 10 needs
        // ETX at index 11, so 12 bytes.
        if (size < commandAt + length + 1) {
            position = stx;
            return false;
        }
        if (!IsFrameByte(commandAt + length, SI::ETX)) {
            // The length does not fit the frame (bytes lost or added): drop
            // this STX and look for the next frame inside what it would have swallowed.
            from = stx + 1;
            continue;
        }
        message = m_line.mid(commandAt, length);
        position = commandAt + length + 1;
        return true;
    }
}

bool TSIFrameReader::IsFrameByte(int position, char byte) const
{
    return m_line.at(position) == byte && m_literal.at(position) == 0;
}

int TSIFrameReader::NextStx(int from) const
{
    for (int i = from; i < m_line.size(); ++i)
        if (IsFrameByte(i, SI::STX))
            return i;
    return -1;
}
