#pragma once

#include <QByteArray>
#include <QList>

#include <map>
#include <set>
#include <utility>

// How long the message of each command byte is, from the command byte up to
// (not including) ETX. A command not in the table takes the rest of the bytes.
struct TSICommandLengths
{
    std::map<quint8, int> Fixed;
    // Commands whose length is the count byte at command + 4, plus 5.
    std::set<quint8> Variable;

    // 0 for an unknown command; 255 while a variable length's count has not arrived.
    int LengthAt(const QByteArray &line, int commandAt) const;
};

// Turns the bytes of a SportIdent serial link into messages: DLE escapes,
// STX/ETX frames cut by the length of their command, single ACK and NAK. It
// knows nothing of ports or timing: bytes go in, complete messages come out,
// and a partial frame waits for the rest.
class TSIFrameReader
{
public:
    TSIFrameReader(TSICommandLengths lengths, int bufferLimit);

    // Adds received bytes and cuts every complete message from them. False
    // when unfinished bytes grew beyond the limit: they are dropped then.
    bool Feed(const QByteArray &raw);
    // Complete messages not yet taken, oldest first.
    QList<QByteArray> TakeMessages() { return std::exchange(m_messages, {}); }
    const QList<QByteArray> &Messages() const { return m_messages; }
    // Unescaped bytes not yet cut into messages.
    const QByteArray &LineBuffer() const { return m_line; }
    void Clear();
    void SetLimit(int bufferLimit) { m_limit = bufferLimit; }

private:
    bool ExtractMessage(int &position, QByteArray &message);
    bool IsFrameByte(int position, char byte) const;
    int NextStx(int from) const;

    TSICommandLengths m_lengths;
    int m_limit;
    QByteArray m_line;
    // One flag per line-buffer byte: it came escaped by a DLE, so it is data
    // even when it looks like STX, ACK or NAK.
    QByteArray m_literal;
    bool m_dlePending = false;
    QList<QByteArray> m_messages;
};
