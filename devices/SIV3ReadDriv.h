#pragma once

#include "devices/AESDriv.h"
#include "devices/SIDecode.h"
#include "devices/SIExchange.h"

#include <QPointer>

#include <map>
#include <memory>

class TSICard6Read;

// The SportIdent driver the work windows read cards and receive punches with:
// reads an inserted card 5 or card 6, takes online punch records, probes the
// station (falling back between 38400 and 4800 baud), switches it between
// direct and master mode and acknowledges cards. Decoded cards wait in
// CardList and punches in PunchList until the window takes them on WM_SIDATA.
class TSIV3LeseTreiber : public TAESTreiber
{
    Q_OBJECT
public:
    explicit TSIV3LeseTreiber(QObject *parent = nullptr);
    ~TSIV3LeseTreiber() override;

    quint16 BackupEnd = 0;
    quint16 BackupStop = 0;
    // Filled by the driver as it reads; whoever uses the cards and punches
    // takes them through the doors below, never from the lists themselves.
    TControlCardList CardList;
    TOnlineStempelList PunchList;

    // The doors out of the driver, oldest first: what is taken has left it.
    std::unique_ptr<TControlCard> TakeCard() { return CardList.TakeFirst(); }
    QList<TControlCard> TakeCards();
    int CardsWaiting() const { return CardList.Count(); }
    QList<TOnlineStempel> TakePunches();
    // The card 6 blocks read: '0' and '1' personal data, '6' punches block by
    // block, '8' blocks 0, 6 and 7 in one request; empty: the number only.
    QString BlockSet = QStringLiteral("8");
    bool ReadingCard6 = false;

    QString TraceTitle() const override { return QStringLiteral("SIReadV3 Trace"); }
    QString DumpTitle() const override { return QStringLiteral("SI card dump"); }
    static TSICommandLengths ReaderCommandLengths();

    void Reconnect() override;
    void ReleasePort() override;
    // The link's buffers; the cards and punches queued stay for the window.
    void ClearBuffers() override;
    void ReadCard() override;
    void SetCardPresent(bool present) override;
    bool HandleMessage(const QByteArray &message) override;
    virtual bool CheckEcho(const QByteArray &request, const QByteArray &answer);

    // Probes the station (StationProbed tells whether it answered); the
    // window calls it when it starts reading.
    void StartStation();
    void ProbeStation();
    // 'M': the station is read or programmed directly; 'S': it is master of a
    // coupled station. ModeSet tells how it went.
    void SetMSMode(char mode);
    // ACK or NAK for the card in the station; ACK only while a card is in it.
    // What the port holds is taken first, so a card taken out is known.
    void Acknowledge(bool ok);
    // The answer (ok: ACK, else NAK) for a card taken from CardList, sent only
    // when that card is still in the station and was not taken out since it
    // was read: a card taken out and another put in while the card was being
    // stored must not hear it. What the port holds is taken first. False
    // when the card is no longer in the station (nothing is sent then).
    bool AcknowledgeCard(const TControlCard &card, bool ok);

    void ReadCard5();
    void ReadCard6();
    // Decodes a card 5 image (the answer without its command byte) into CardList.
    void DecodeCard5(const QByteArray &answer);
    void AddOnlinePunch(const QByteArray &message);
    void AddShortOnlinePunch(const QByteArray &message);

    // Hands a complete card on (or reports the failed read) and ends the card
    // 6 exchange; blocks: the answers it was read from, by block number.
    void FinishCard6(std::unique_ptr<TControlCard> card, std::map<int, QByteArray> blocks, bool ok);
    // The newest card of CardList was read from the card in the station.
    void MarkReadFromStation();
    // The card 5 image answer a card was just decoded from.
    void RememberCard5(const QByteArray &answer);
    // A card 5 image or card 6 block nobody asked for that repeats a frame of
    // the card just read, which is still in the station: the station sent
    // that frame twice, and the card is queued already.
    bool IsRepeatOfCardJustRead(const QByteArray &message) const;
    void LEDAfterExchange();

    // The station's backup memory: records of 128 bytes from address 256 up
    // to the pointer, used as a ring. The answers come as signals below.
    void ReadBackupPointer();
    // Reads the pointer, keeps the highest record address as BackupEnd and
    // tells how many records lie up to it.
    void GetBackupCardCount();
    // Reads the record at address (0: the newest) and hands it on prepared
    // for DecodeBackupCards; the caller passes the address it gets back to
    // the next call until the readout is finished.
    void ReadBackupCards(quint16 address);
    // The records collected, newest first, into cards in CardList, oldest first.
    void DecodeBackupCards(const QList<QByteArray> &records);
    // The record count of a pointer; end becomes the highest record address.
    static int BackupCardCount(quint16 pointer, quint16 &end);

signals:
    void StationProbed(bool found);
    void ModeSet(bool ok);
    void BackupPointerRead(bool ok, quint16 pointer);
    void BackupCardCountRead(bool ok, int count);
    // record: empty when nothing was added; address: the one for the next call.
    void BackupRecordRead(bool ok, bool finished, quint16 address, const QByteArray &record);

protected:
    bool IsPunchRecord(const QByteArray &message) const override;

private:
    void RequestBackupPointer(std::function<void(bool ok, quint16 pointer)> done);

    // Counts the changes of the card in the station (in or out): a card's
    // stay is the count after it went in.
    quint32 m_visit = 0;

    // The read of a card 6 the station sends by itself, until it finishes.
    QPointer<TSICard6Read> m_unrequested;
    // The answers of the card read last, kept until the station announces a
    // card or its removal.
    QByteArray m_justReadCard5;
    std::map<int, QByteArray> m_justReadCard6;
};

// Reads the image of an inserted card 5.
class TSICard5Read : public TSIExchange
{
    Q_OBJECT
public:
    explicit TSICard5Read(TSIV3LeseTreiber &driver);
    bool Offer(const QByteArray &message) override;

protected:
    void Begin() override;
    void TimedOut() override;

private:
    TSIV3LeseTreiber &m_reader;
};

// Reads a card 6 block by block or three blocks in one request, or takes the
// three blocks a station sends by itself (firstBlock: the first of them).
// Every block answer carries its block number: an answer is taken for the
// block it names, a block that comes again is skipped, and a block that never
// comes fails the read. Right punches or a read error, never a wrong card.
class TSICard6Read : public TSIExchange
{
    Q_OBJECT
public:
    TSICard6Read(TSIV3LeseTreiber &driver, const QString &blockSet, qint32 announced);
    TSICard6Read(TSIV3LeseTreiber &driver, const QByteArray &firstBlock);
    bool Offer(const QByteArray &message) override;
    std::unique_ptr<TControlCard> TakeCard() { return std::move(m_card); }
    // The block answers taken, by block number.
    std::map<int, QByteArray> TakeBlocks() { return std::move(m_blocks); }
    // A block the station sent by itself that came while this read waited to start.
    void AddBlock(const QByteArray &block);
    // The block number an answer names; -1 when it is too short to name one.
    static int BlockNumber(const QByteArray &answer);

protected:
    void Begin() override;
    void TimedOut() override;

private:
    void Next();
    // Takes one answer of the three blocks 0, 6 and 7; finishes the read
    // once they are all there or once three answers came without them.
    void TakeTripleAnswer(const QByteArray &answer);
    bool TripleComplete() const;
    bool DecodeTriple();
    static bool BlockAnswerOK(const QByteArray &answer);

    TSIV3LeseTreiber &m_reader;
    std::unique_ptr<TControlCard> m_card = std::make_unique<TControlCard>();
    QList<int> m_plan;
    QString m_blockSet;
    qint32 m_announced = -1;
    bool m_unrequested = false;
    bool m_triple = false;
    int m_block = 0;
    std::map<int, QByteArray> m_blocks;
    // Answers of a triple read that count: blocks taken and spoilt answers,
    // not repeats.
    int m_tripleAnswers = 0;
};

// Asks the station for its answer to 'q', twice at the rate set (an answer
// lost or spoilt on the line is no missing station), then twice at the other
// baud rate (the rate stays then). Silence at the first rate is not reported.
class TSIProbe : public TSIExchange
{
    Q_OBJECT
public:
    explicit TSIProbe(TSIV3LeseTreiber &driver);
    bool Offer(const QByteArray &message) override;

protected:
    void Begin() override;
    void TimedOut() override;

private:
    void AskAfterSettling();

    TSIV3LeseTreiber &m_reader;
    bool m_second = false;
    int m_baudBefore = 0;
    int m_silences = 0; // at the rate asked now
};
