/*
 * Drives the station driver through a chain of requests as a state machine, where each request is
 * sent from the slot that handles the reply before it. m_step names the reply now awaited, so
 * signals that arrive in any other step are dropped. A read runs mode, block 0, the current
 * setting, the backup count and then records, and ends through finish with one Finished outcome. A
 * switch-off runs mode and then switch-off, and ends with SwitchedOff. Start and SwitchOff do
 * nothing while any step other than Idle is pending.
 */
#include "devices/StationMemoryRead.h"

#include "devices/SIDecode.h"

#include <exception>

namespace {
// The block the driver reads entry 1, the current setting, from.
constexpr int kCurrentSettingBlock = 13;
} // namespace

TStationMemoryRead::TStationMemoryRead(TSIV3Treiber &driver, QSet<int> allowedModes, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
    , m_allowed(std::move(allowedModes))
{
    // Queued: each next request goes out after the driver's pass has returned.
    connect(&m_driver, &TSIV3LeseTreiber::ModeSet, this, &TStationMemoryRead::modeSet, Qt::QueuedConnection);
    connect(&m_driver, &TSIV3Treiber::SystemDataRead, this, &TStationMemoryRead::systemDataRead,
            Qt::QueuedConnection);
    connect(&m_driver, &TSIV3LeseTreiber::BackupCardCountRead, this, &TStationMemoryRead::countRead,
            Qt::QueuedConnection);
    connect(&m_driver, &TSIV3LeseTreiber::BackupRecordRead, this, &TStationMemoryRead::recordRead,
            Qt::QueuedConnection);
    connect(&m_driver, &TSIV3Treiber::StationSwitchedOff, this,
            [this](bool ok) {
                // Only a switch-off this object started is reported; a StationSwitchedOff that
                // arrives in any other step is ignored.
                if (m_step != Step::Off)
                    return;
                m_step = Step::Idle;
                emit SwitchedOff(ok);
            },
            Qt::QueuedConnection);
}

void TStationMemoryRead::Start(char communicationMode)
{
    if (Busy())
        return;
    // Reset first, so that Station, MaxRecords and RecordsRead describe only this read, even when
    // it fails at the first step.
    m_station = TPostenDaten{};
    m_max = 0;
    m_records.clear();
    m_step = Step::Mode;
    m_driver.SetMSMode(communicationMode);
}

void TStationMemoryRead::SwitchOff(char communicationMode)
{
    if (Busy())
        return;
    m_step = Step::OffMode;
    m_driver.SetMSMode(communicationMode);
}

void TStationMemoryRead::modeSet(bool ok)
{
    // ModeSet serves both chains, so the step picks the one that goes on; a failed mode during
    // switch-off ends with SwitchedOff(false), not Finished.
    if (m_step == Step::OffMode) {
        if (!ok) {
            m_step = Step::Idle;
            emit SwitchedOff(false);
            return;
        }
        m_step = Step::Off;
        m_driver.SwitchOffStation();
        return;
    }
    if (m_step != Step::Mode)
        return;
    if (!ok) {
        finish(Outcome::Failed);
        return;
    }
    m_step = Step::Info;
    m_driver.ReadStationInfo(m_station);
}

void TStationMemoryRead::systemDataRead(bool ok, int block, const TPostenDaten &record)
{
    // Both system reads answer through SystemDataRead; pairing the step with the block number
    // keeps a reply for some other block from moving the chain on.
    const bool info = m_step == Step::Info && block == 0;
    const bool setting = m_step == Step::Setting && block == kCurrentSettingBlock;
    if (!info && !setting)
        return;
    if (!ok) {
        finish(Outcome::Failed);
        return;
    }
    // Each reply carries the whole station record, so the setting reply replaces what block 0
    // gave.
    m_station = record;
    if (info) {
        m_step = Step::Setting;
        m_driver.ReadSystemBlock(1, m_station);
        return;
    }
    emit StationRead(m_station);
    // StationRead is emitted before the mode check, so listeners see the station even when its
    // mode is refused with ModeNotAllowed.
    if (!m_allowed.contains(m_station.Entries[1].Mode)) {
        finish(Outcome::ModeNotAllowed);
        return;
    }
    // Each read replaces the cards of the one before.
    m_driver.CardList.Clear();
    m_step = Step::Count;
    m_driver.GetBackupCardCount();
}

void TStationMemoryRead::countRead(bool ok, int count)
{
    if (m_step != Step::Count)
        return;
    if (!ok) {
        finish(Outcome::Failed);
        return;
    }
    m_max = count;
    emit MaxRecordsRead(count);
    m_step = Step::Records;
    // The first request starts at address 0; each reply passes on the address for the next.
    m_driver.ReadBackupCards(0);
}

void TStationMemoryRead::recordRead(bool ok, bool finished, quint16 address, const QByteArray &record)
{
    if (m_step != Step::Records)
        return;
    if (!ok) {
        finish(Outcome::Failed);
        return;
    }
    // Empty records are not kept, so the count sent with RecordRead excludes them.
    if (!record.isEmpty())
        m_records << record;
    emit RecordRead(int(m_records.size()));
    // The pointer bounds the read: a ring never read round twice.
    if (!finished && m_records.size() < m_max) {
        m_driver.ReadBackupCards(address);
        return;
    }
    try {
        // A decoding error that throws std::exception becomes a Failed outcome instead of leaving
        // this queued slot.
        m_driver.DecodeBackupCards(m_records);
    } catch (const std::exception &) {
        finish(Outcome::Failed);
        return;
    }
    finish(Outcome::Read);
}

void TStationMemoryRead::finish(Outcome outcome)
{
    // Idle is set before the emit, so a slot connected to Finished can call Start or SwitchOff
    // again.
    m_step = Step::Idle;
    emit Finished(outcome);
}
