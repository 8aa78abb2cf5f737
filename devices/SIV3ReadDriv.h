#pragma once

#include "devices/AESDriv.h"
#include "devices/SIDecode.h"

// The SportIdent driver the work windows read cards and receive punches with:
// reads an inserted card 5 or card 6, takes online punch records, probes the
// station (falling back between 38400 and 4800 baud), switches it between
// direct and master mode and acknowledges cards. Decoded cards wait in
// CardList and punches in PunchList until the window takes them on WM_SIDATA.
class TSIV3LeseTreiber : public TAESTreiber
{
    Q_OBJECT
public:
    explicit TSIV3LeseTreiber(QWidget *owner);
    ~TSIV3LeseTreiber() override;

    quint16 BackupEnd = 0;
    quint16 BackupStop = 0;
    QList<QByteArray> BlockReplies;
    TControlCardList CardList;
    TOnlineStempelList PunchList;
    // The card 6 blocks read: '0' and '1' personal data, '6' punches block by
    // block, '8' blocks 0, 6 and 7 in one request; empty: the number only.
    QString BlockSet = QStringLiteral("8");
    bool ReadingCard6 = false;

    void ClearBuffers() override;
    void Reconnect() override;
    void ReadCard() override;
    bool HandleMessage(const QByteArray &message) override;
    bool IsVariableLength(quint8 command) override;
    int FixedLength(quint8 command) override;
    int VariableLength(quint8 command, int position) override;
    virtual bool CheckEcho(const QByteArray &request, const QByteArray &answer);

    void StartStation();
    bool ProbeStation();
    // 'M': the station is read or programmed directly; 'S': it is master of a coupled station.
    void SetMSMode(char mode);
    void Acknowledge(bool ok);

    void ReadCard5();
    void ReadCard6();
    void DecodeCard5(const QByteArray &answer);
    void DecodeCard6Block(const QByteArray &answer, int block, TControlCard &card);
    void AddOnlinePunch(const QByteArray &message);
    void AddShortOnlinePunch(const QByteArray &message);

protected:
    bool IsPunchRecord(const QByteArray &message) const override;

private:
    bool ReadCard6Block(int block, TControlCard &card);
    bool ReadCard6Triple(TControlCard &card);
    // Takes three answers from BlockReplies as blocks 0, 6 and 7.
    bool TakeBlockTriple(TControlCard &card, bool numberFromCard);
    bool BlockAnswerOK(const QByteArray &answer) const;
    void ReadUnrequestedCard6();
    // Hands a complete card on (or reports the failed read) and ends the card 6 exchange.
    void FinishCard6(std::unique_ptr<TControlCard> card, bool ok);
    void LEDAfterExchange();

    // The number the station announced for the card being read. A removal
    // that arrives together with the last block must not spoil a complete read.
    qint32 m_announced = -1;
};
