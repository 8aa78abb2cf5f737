#pragma once

#include "devices/SIExchange.h"

class TSIV3LeseTreiber;

// One record of the station's backup memory, with up to five tries. The
// answer must be a memory answer of a whole record, at the address asked for.
class TSIBackupRecordRead : public TSIExchange
{
    Q_OBJECT
public:
    TSIBackupRecordRead(TSIV3LeseTreiber &driver, quint16 address);
    bool Offer(const QByteArray &message) override;

    // Valid once finished.
    bool Complete() const { return m_complete; }
    quint16 NextAddress() const { return m_next; }
    const QByteArray &Record() const { return m_record; }
    // Checks and the port failed before a record came: reported already.
    bool Exhausted() const { return m_exhausted; }

    static constexpr int kTries = 5;
    static constexpr int kRecordSize = 128;
    static constexpr int kFirstAddress = 256;

protected:
    void Begin() override;
    void TimedOut() override;

private:
    void Ask();
    void Retry();
    bool AnswerOK(const QByteArray &answer) const;
    void Take(const QByteArray &answer);

    TSIV3LeseTreiber &m_reader;
    quint16 m_address;
    int m_tries = 0;
    bool m_complete = false;
    bool m_exhausted = false;
    quint16 m_next = 0;
    QByteArray m_record;
};
