#pragma once

#include "tools/ptysim/SimulatorPty.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A SportIdent station on the master side of a pseudo-terminal pair. The
// driver under test opens devicePath() as its serial port. The station answers
// probe, mode and readout commands, announces inserted and removed cards 5 and
// 6, sends online punches, listens at one baud rate only when told to, and can
// spoil the frames it sends to exercise the driver's recovery.
//
// The station runs on its own thread; every public call may be made from any
// thread.
class SIStationSimulator
{
public:
    // What happens to one frame the station sends (one fault per frame, in order).
    enum class Fault {
        None,
        Drop,          // the frame is not sent
        Delay,         // sent after the fault's delay
        WrongSum,      // last data byte (sum or CRC) is off by one
        Garbage,       // noise bytes before the frame
        Split,         // written one byte at a time with pauses
        DoubledStx,    // the frame starts with STX STX
        Truncated,     // bytes missing in the middle: the length no longer fits
        Repeat,        // the frame is sent twice, both in one write
    };
    struct FaultSpec
    {
        Fault fault = Fault::None;
        int delayMs = 0;
    };

    SIStationSimulator();
    ~SIStationSimulator();
    SIStationSimulator(const SIStationSimulator &) = delete;
    SIStationSimulator &operator=(const SIStationSimulator &) = delete;

    bool isOpen() const { return m_pty.master >= 0; }
    QString devicePath() const { return m_pty.slavePath; }
    // The process that had the port open is gone (killed): the line is free
    // again for the next one, as after a close (SimulatorPty::releaseExclusive).
    void releaseLine() const { m_pty.releaseExclusive(); }

    // Only input at this rate is understood (0: any rate). Input at another
    // rate is ignored, as a real station would see noise.
    void setBaudRate(int baud);
    // A dead station: reads everything, answers nothing.
    void setSilent(bool silent);
    // The station sends the three card 6 blocks by itself instead of announcing the card.
    void setAutoSendCard6(bool on);

    // A card 5: the 128-byte image.
    void insertCard5(const QByteArray &image);
    // A card 6: its number and its 128-byte blocks 0, 1, 6 and 7 (missing ones are 0xEE).
    void insertCard6(qint32 number, const std::map<int, QByteArray> &blocks);
    void removeCard();
    // An online punch record from its command byte on, without CRC or sum:
    // 'S' or 'T' with 9 data bytes (CRC appended), '3' with 5 (sum appended).
    void sendPunch(const QByteArray &record);
    // Raw bytes, exactly as given.
    void sendRaw(const QByteArray &bytes);
    // Returns once the station has done what it was asked before (cards put
    // in or taken out, bytes sent): what it wrote is on the line then. Not
    // from the station's own thread.
    void flush();

    // Raw bytes written together with a later frame the station sends (one
    // write): the next one, or the one after skipFrames others.
    void setTrailer(const QByteArray &bytes, int skipFrames = 0);
    // The same, written in front of the frame.
    void setLeader(const QByteArray &bytes, int skipFrames = 0);

    // The backup memory: 128-byte records in the order the station wrote
    // them, each stored with its bytes reversed from address 256 up. With
    // ringRecords the memory holds that many records and writes on at 256
    // once full, over the oldest. Unwritten memory reads 0xFF.
    void setBackupMemory(const QList<QByteArray> &records, int ringRecords = 0);
    // The pointer the station reports (-1: the highest record address written).
    void setBackupPointer(int pointer);
    // The records a card 6 leaves in the backup memory: blocks 0, 6 and 7.
    static QList<QByteArray> backupRecords6(const std::map<int, QByteArray> &blocks);

    // The station's system data.
    struct SystemData
    {
        quint32 serialNumber = 0;
        int function = 1;
        QByteArray software = "580";
        int year = 8, month = 3, day = 1;   // production date, year in century
        int hardware = 0x87;
        int board = 2;
        int memoryKB = 128;
        int mode = 5;          // operating mode
        int codeNumber = 10;
        bool autoSend = false;
        bool training = false;
    };
    void setSystemData(const SystemData &data);
    // Mode and code number of the current setting.
    void setMode(int mode, int codeNumber);
    // Switched off by the driver: the station answers nothing until switched on.
    bool isSwitchedOff() const;
    void switchOn();

    // Faults for the next frames the station sends, one each.
    void pushFault(FaultSpec fault);
    void pushFault(Fault fault) { pushFault(FaultSpec{fault, 0}); }

    // What the driver sent: ACK and NAK counts and the command bytes of its frames.
    int ackCount() const;
    int nakCount() const;
    // The number of the card in the station at each ACK, in order (-1: none).
    QList<qint32> ackedCards() const;
    // Each ACK, in order: the card in the station then (-1: none) and whether
    // the station had already sent that card's data to the driver.
    struct Ack
    {
        qint32 card = -1;
        bool read = false;
    };
    QList<Ack> acks() const;
    QByteArray commands() const;
    // The communication modes the driver set, in order ('M' direct, 'S' master).
    QByteArray modesSet() const;
    int commandCount(char command) const;

    // Frames and sums of the station, for tests that build bytes by hand.
    static QByteArray frame(const QByteArray &messageWithCommand);
    // The messages (command byte to sum) of a card 5 image and of a card 6
    // block as the station answers a read; frame() makes them bytes.
    static QByteArray card5Message(const QByteArray &image);
    static QByteArray card6BlockMessage(int block, const QByteArray &bytes);
    static quint16 crc(const QByteArray &bytes);
    static quint8 sum(const QByteArray &bytes);

    // Card images.
    struct Punch5
    {
        int code = 0;
        int seconds = 0;  // 12-hour clock
    };
    // A valid ('V') card 5 image; start, finish and check in seconds, -1 for none.
    static QByteArray card5Image(int number, int startNumber, int start, int finish, int check,
                                 const std::vector<Punch5> &punches);
    struct Punch6
    {
        int code = 0;
        int seconds = 0;  // seconds of the day
        int weekday = 0;
    };
    struct Person6
    {
        QByteArray surname, firstName, club, country, sex, birth /* YYYYMMDD */;
    };
    static std::map<int, QByteArray> card6Blocks(qint32 number, int startNumber, int start, int finish,
                                                 const std::vector<Punch6> &punches, const Person6 &person = {});

private:
    struct Card
    {
        int type = 0;  // 0 none, 5, 6
        qint32 number = 0;
        QByteArray image5;
        std::map<int, QByteArray> blocks6;
        bool read = false; // its data sent since it went in
    };

    void post(std::function<void()> action);
    void run();
    void onInput(const QByteArray &bytes);
    void handleFrame(char command, const QByteArray &data);
    void sendMessage(const QByteArray &messageWithCommand, bool withSum);
    void writeBytes(const QByteArray &bytes, bool split);
    bool baudMatches() const;
    void sendCard6Block(int block);
    qint32 cardInStation() const;
    void answerMemory(const QByteArray &data);
    QByteArray systemBlock(int block) const;

    SimulatorPty m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_actions;
    std::deque<FaultSpec> m_faults;
    int m_acks = 0;
    int m_naks = 0;
    QList<Ack> m_ackList;
    QByteArray m_commands;
    QByteArray m_modes;
    QByteArray m_trailer;
    int m_trailerSkip = 0;
    QByteArray m_leader;
    int m_leaderSkip = 0;

    // Station thread only.
    int m_baud = 0;
    bool m_silent = false;
    bool m_autoCard6 = false;
    Card m_card;
    QByteArray m_input;
    QByteArray m_memory;
    int m_newest = 0;      // address of the record written last; 0: none
    int m_highest = 0;     // highest record address written; 0: none
    int m_pointer = -1;
    SystemData m_system;
    std::atomic<bool> m_off{false};
};
