/*
 * Extends the reader driver to station data. It adds the answer lengths of 'r', system data and
 * switch-off to the frame table. Each system-data read runs as a retrying TSISystemDataRead handed
 * to Run, whose callback decodes the 14 data bytes into a copy of the caller's record and emits
 * SystemDataRead with the block number. Block 0 describes the station itself; blocks 5 to 14 each
 * fill one entry, in reverse order. Switching off sends one command and checks its echo.
 */
#include "devices/SIV3Driv.h"

#include "core/MLTranslator.h"
#include "platform/SerialPort.h"

namespace {
constexpr int kBlockBytes = 14;
constexpr quint8 kSwitchOff = 0x60;
constexpr int kEntryBlockLast = 14;
constexpr int kEntryBlockFirst = 5;
// The version taken when the three version characters are not a number.
constexpr int kUnknownVersion = 240;

// Reads the 1-based position n.
quint8 d(const QByteArray &data, int n)
{
    return quint8(data.at(n - 1));
}
} // namespace

TSIV3Treiber::TSIV3Treiber(QObject *parent)
    : TSIV3LeseTreiber(parent)
{
    NotifyStationData = true;
    UseCommandLengths(StationCommandLengths());
}

TSICommandLengths TSIV3Treiber::StationCommandLengths()
{
    TSICommandLengths l = ReaderCommandLengths();
    l.Fixed['r'] = 17;
    l.Fixed[quint8(SICommand::SystemData)] = 17;
    l.Fixed[quint8(SICommand::SwitchOff)] = 3;
    return l;
}

void TSIV3Treiber::ReadStationInfo(const TPostenDaten &record)
{
    ReadSystemData(0, record);
}

void TSIV3Treiber::ReadSystemBlock(int n, const TPostenDaten &record)
{
    // Block 14 - n pairs with DecodeSystemBlock's Entries[14 - block], so n = 0 reads block 14
    // into Entries[0], and n = 9 reads block 5 into Entries[9].
    ReadSystemData(kEntryBlockLast - n, record);
}

void TSIV3Treiber::ReadSystemData(int block, const TPostenDaten &record)
{
    auto *read = new TSISystemDataRead(*this, block);
    Run(read, [this, read, block, record](bool ok) {
        if (!ok) {
            // An error is reported only once retries are exhausted; a timeout was already reported
            // through LinkFailed.
            if (read->Exhausted())
                ReportError(ErrRead);
            emit SystemDataRead(false, block, record);
            return;
        }
        TPostenDaten filled = record;
        DecodeSystemBlock(block, read->Data(), filled);
        if (TraceEnabled) {
            // The block number comes first as two upper-case hex digits (block 5 gives "$05h:"),
            // then each data byte in hex.
            QString line = QStringLiteral("$%1h:").arg(QStringLiteral("%1").arg(block, 2, 16, QLatin1Char('0')).toUpper());
            for (char c : read->Data())
                line += QStringLiteral(" %1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
            emit DumpLine(line);
        }
        if (NotifyStationData)
            emit WM_SISTATIONDATA();
        emit SystemDataRead(true, block, filled);
    });
}

void TSIV3Treiber::DecodeSystemBlock(int block, const QByteArray &data, TPostenDaten &record)
{
    if (data.size() < kBlockBytes)
        return;
    if (block == 0) {
        const QByteArray software = data.mid(5, 3);
        record.SoftwareText = QString::fromLatin1(software);
        bool number = false;
        const int version = QString::fromLatin1(software).toInt(&number);
        SoftwareVersion = number ? version : kUnknownVersion;
        // From version 500 on, serial and CPU number are one 32-bit value; earlier versions hold
        // two 16-bit words.
        if (SoftwareVersion >= 500) {
            record.SerialNumber = record.CPUNumber = quint32(BytesToInt32(data.mid(0, 4)));
        } else {
            record.SerialNumber = BytesToWord(data.mid(0, 2));
            record.CPUNumber = BytesToWord(data.mid(2, 2));
        }
        record.StationFunction = d(data, 5);
        record.ProductionDate = BytesToDateYMD(data.mid(8, 3));
        const quint8 hardware = d(data, 12);
        record.HardwareInfo = hardware & 0x80;
        record.HasExtTimer = hardware & 0x04;
        record.HasRFModule = hardware & 0x02;
        record.HasRTClock = hardware & 0x01;
        record.BoardVersion = d(data, 13) & 0x0F;
        record.MemoryKB = d(data, 14);
        return;
    }
    // Blocks 1 to 4 and above 14 fill nothing.
    if (block < kEntryBlockFirst || block > kEntryBlockLast)
        return;
    TPostenDaten::Entry &entry = record.Entries[size_t(kEntryBlockLast - block)];
    entry.Training = d(data, 1) & 0x20;
    entry.Mode = d(data, 2);
    entry.CodeNumber = d(data, 3);
    entry.AutoSend = d(data, 5) & 0x02;
}

QString TSIV3Treiber::StationFunctionText(int function, char communicationMode)
{
    switch (function) {
    case 1:
    case 4: return MLTranslate("Normale Station");
    case 2: return MLTranslate("Thermo-Drucker");
    case 3: return MLTranslate("Time Master");
    case 5: return MLTranslate("Master-Station");
    default:
        // An unknown function is named by the communication mode: 'M' gives a master station.
        return communicationMode == 'M' ? MLTranslate("Master-Station") : MLTranslate("Normale Station");
    }
}

void TSIV3Treiber::SwitchOffStation()
{
    // Buffers are cleared so that only the answer to this command is taken as the echo. LED 2 is
    // set before sending and 0 after a good echo.
    ClearBuffers();
    SetLED(2);
    const QByteArray request = SICommandBytes(SICommand::SwitchOff, QByteArray(1, char(kSwitchOff)));
    auto *exchange = new TSICommand(*this, request, Timeouts.LongReplyMs);
    Run(exchange, [this, exchange, request](bool answered) {
        // A wrong echo is a read error. No answer at all already failed in TSICommand::TimedOut.
        const bool ok = answered && CheckEcho(request, exchange->Answer());
        if (answered && !ok)
            ReportError(ErrRead);
        if (ok) {
            SetLED(0);
            ClearBuffers();
        }
        emit StationSwitchedOff(ok);
    });
}

// System data -----------------------------------------------------------------

TSISystemDataRead::TSISystemDataRead(TSIV3Treiber &driver, int block)
    : TSIExchange(driver)
    , m_station(driver)
    , m_block(block)
{
}

void TSISystemDataRead::Begin()
{
    Ask();
}

void TSISystemDataRead::Ask()
{
    // The block address is block * 16 (block 5 gives 0x50); Offer expects the same byte at index 2
    // of the answer.
    Request(SICommandBytes(SICommand::SystemData, QByteArray(1, char(m_block * 16))), m_station.Timeouts.LongReplyMs);
}

void TSISystemDataRead::Retry()
{
    // With the first request counted, at most kBlockTries requests go out before the read fails as
    // exhausted.
    if (++m_tries >= TSIV3Treiber::kBlockTries) {
        m_exhausted = true;
        Finish(false);
        return;
    }
    Ask();
}

bool TSISystemDataRead::Offer(const QByteArray &answer)
{
    StopWaiting();
    // The answer must carry the 's' command and the asked block address, followed by at least 14
    // data bytes from index 3.
    if (answer.size() >= 3 + kBlockBytes && IsCommand(answer, SICommand::SystemData)
        && quint8(answer.at(2)) == quint8(m_block * 16)) {
        m_data = answer.mid(3, kBlockBytes);
        Finish(true);
    } else {
        Retry();
    }
    // A wrong answer is still claimed, so the driver does not dispatch it elsewhere.
    return true;
}

void TSISystemDataRead::TimedOut()
{
    // A missing answer is the link's failure: reported and the port closed.
    m_station.LinkFailed();
    Finish(false);
}
