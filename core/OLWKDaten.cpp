/*
 * Supplies the archive table list and the defaults that new club, address, control, SportIdent and
 * lost-card records get. It also copies an archive club into the competition. AddClubFromArchive
 * is the entry point: under a table lock and a transaction it looks the club up by number or by
 * place and short name. Only when nothing matches does it call CopyClubFromArchive, which appends
 * the club and then each of its up to three addresses. The file ends with the translated
 * SportIdent mode texts and the first-start-number prompt.
 */
#include "core/OLWKDaten.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/RecordDefaults_p.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

using namespace RecordDefaults;

void TOLWKDaten::InitCatTypeNames()
{
    TUrWKDaten::InitCatTypeNames();
}

void TOLWKDaten::InitArchiveTableList()
{
    // Cleared first, so a repeated call leaves exactly these five names.
    ArchiveTableNames.clear();
    ArchiveTableNames << "ArTeiln" << "ArAdress" << "ArClub" << "ArKat" << "SILost";
}

// ---------------------------------------------------------------- defaults

void TOLWKDaten::InitClubRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"Ort", "Abk", "Nat", "Text1", "Text2"}, QString());
        SetNumbered(table, QStringLiteral("SGAnz"), 5, 0);
        SetNumbered(table, QStringLiteral("SG"), 5, 0.0);
        // -1 stays in an address id field whenever CopyClubFromArchive finds no archive address
        // for that slot.
        SetEach(table, {"ArchivIdNr", "AdressIdNr", "AdressIdNr2", "AdressIdNr3", "Num1", "Num2"}, -1);
        SetNumbered(table, QStringLiteral("StBlock"), 6, -1);
    });
}

void TOLWKDaten::InitAdressRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"}, QString());
    });
}

// No defaults here; being virtual, a derived class may supply them.
void TOLWKDaten::InitKatRecord(Table &) {}

void TOLWKDaten::InitTeilnRecord(Table &) {}

void TOLWKDaten::InitControlDescRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"PBes", "IOFSymWert", "IOFSymC", "IOFSymD", "IOFSymE", "IOFSymF", "IOFSymG", "IOFSymH"},
                QString());
        Set(table, QStringLiteral("PTyp"), 0);
    });
}

void TOLWKDaten::InitControlRecord(Table &table)
{
    ApplyDefaults(table, [&] { SetEach(table, {"CodeNr", "ReserveCodeNr"}, -1); });
}

void TOLWKDaten::InitSILostRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        Set(table, QStringLiteral("Datum"), 0.0);
        Set(table, QStringLiteral("SIKartenNr"), -1);
        Set(table, QStringLiteral("Text"), QString());
    });
}

void TOLWKDaten::InitSIStationRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table,
                {"Boardnumber", "MCnumber", "BoardVersion", "HWFunction", "StationStatus", "SCA", "BattKap",
                 "BattVerbrauch", "BMS", "Cfg0", "Cfg1", "SC", "SCTraining", "ModeId", "CodeNr"},
                -1);
        Set(table, QStringLiteral("SoftVersion"), QString());
        SetEach(table, {"SILesezeit", "ProdDate", "BattDatum", "WeckZeit", "EndeZeit"}, 0.0);
        SetEach(table, {"CfgValid", "ActiveOn", "RSPower", "ExtTimer", "RFModule", "RTClock", "CPCAutosend"}, false);
    });
}

void TOLWKDaten::InitSIPunchRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"IdNr", "Boardnumber", "SIP", "SITag", "ModeId", "SIKartenNr"}, -1);
        // Both times start at the no-time value WKZeitNone, not at zero.
        SetEach(table, {"SIZeit", "WKZeit"}, WKZeitNone);
    });
}

// ---------------------------------------------------------------- archive services

void TOLWKDaten::CopyClubFromArchive(Table &club, Table &adress, Table &arAdress, Table &arClub)
{
    // Refreshes the club and address tables on every way out, thrown exceptions included. Errors
    // there are swallowed, because a destructor that throws during unwinding would end the
    // program.
    struct RefreshAtEnd
    {
        Table &a, &b;
        ~RefreshAtEnd()
        {
            try {
                a.refresh();
                b.refresh();
            } catch (...) {
            }
        }
    } refreshAtEnd{club, adress};

    // arClub must already stand on the archive club to copy. The club is posted before the
    // addresses, so it exists when their ids are written into it.
    club.append();
    InitClubRecord(club);
    for (const char *name : {"Ort", "Abk", "Nat", "Text1", "Text2"})
        club.setValue(QLatin1String(name), arClub.value(QLatin1String(name)).toString());
    // ArchivIdNr keeps the archive's club number as the link back.
    club.setValue(QStringLiteral("ArchivIdNr"), arClub.value(QStringLiteral("ClubNr")));
    club.setValue(QStringLiteral("Num1"), FieldAsInt(arClub.fieldByName(QStringLiteral("Num1"))));
    club.setValue(QStringLiteral("Num2"), FieldAsInt(arClub.fieldByName(QStringLiteral("Num2"))));
    club.post();

    // The first address may carry id 0; the second and third start at 1.
    const struct
    {
        const char *field;
        int lowest;
    } addresses[] = {{"AdressIdNr", 0}, {"AdressIdNr2", 1}, {"AdressIdNr3", 1}};
    for (const auto &address : addresses) {
        const int id = FieldAsInt(arClub.fieldByName(QLatin1String(address.field)));
        // Skipped when the id is below the slot's lowest value or the archive has no such address;
        // the slot then keeps its default.
        if (id < address.lowest || !arAdress.locate(QStringLiteral("IdNr"), id))
            continue;
        adress.append();
        InitAdressRecord(adress);
        for (const char *name : {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"})
            adress.setValue(QLatin1String(name), arAdress.value(QLatin1String(name)).toString());
        adress.post();
        club.edit();
        // The id read after post is the one the competition address table gave the new record;
        // club.edit works on the club record the table stands on.
        club.setValue(QLatin1String(address.field), adress.value(QStringLiteral("IdNr")));
        club.post();
    }
}

int TOLWKDaten::AddClubFromArchive(int archiveClubNr, Table &club, Table &arAdress, Table &arClub, Table &adress)
{
    // An unknown archive number returns before any lock is taken.
    if (!arClub.locate(QStringLiteral("ClubNr"), archiveClubNr))
        return -10;

    // Club and addresses go in together or not at all: a club without its
    // addresses, or with the wrong number, must not stay behind.
    try {
        club.refresh();
        club.lockTable();
        struct Unlock
        {
            Table &table;
            ~Unlock()
            {
                try {
                    table.unlockTable();
                } catch (...) {
                }
            }
        } unlock{club};

        // Declared after the unlock guard, so it is destroyed before the table is unlocked.
        Transaction transaction(club);
        int result = -10;
        bool knownUnderOtherNumber = false;
        const QString ort = arClub.value(QStringLiteral("Ort")).toString();
        const QString abk = arClub.value(QStringLiteral("Abk")).toString();
        const LocateOptions ignoreCase{true, false};
        const QStringList ortAbk{QStringLiteral("Ort"), QStringLiteral("Abk")};

        // With ArchiveCopyClubno the archive number is kept where possible. An existing club with
        // that number is taken as it stands. Otherwise a club with the same Ort and Abk, case
        // ignored, keeps its own number and triggers the notice after the commit. Otherwise the
        // copy is given the archive number. Example: archive club 17 matching competition club 4
        // by Ort and Abk returns 4.
        if (m_appCfg.ArchiveCopyClubno) {
            if (club.locate(QStringLiteral("ClubNr"), archiveClubNr)) {
                result = archiveClubNr;
            } else if (club.locate(ortAbk, {ort, abk}, ignoreCase)) {
                result = FieldAsInt(club.fieldByName(QStringLiteral("ClubNr")));
                knownUnderOtherNumber = true;
            } else {
                CopyClubFromArchive(club, adress, arAdress, arClub);
                club.edit();
                club.setValue(QStringLiteral("ClubNr"), archiveClubNr);
                club.post();
                result = archiveClubNr;
            }
        } else if (club.locate(ortAbk, {ort, abk}, ignoreCase)) {
            result = FieldAsInt(club.fieldByName(QStringLiteral("ClubNr")));
        } else {
            CopyClubFromArchive(club, adress, arAdress, arClub);
            result = FieldAsInt(club.fieldByName(QStringLiteral("ClubNr")));
        }
        transaction.commit();
        // The notice comes only after the commit. Its text holds the line-break mark described in
        // MLTranslator.h.
        if (knownUnderOtherNumber)
            ShowMessageBox(QStringLiteral("Verein bereits im Wettkampf eingetragen"),
                           QStringLiteral("Die vorhandene Club-Nr. unterscheidet sich vom Archiv.\\\\nDiese wird verwendet."));
        return result;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
    } catch (const SilentAbort &) {
        // the cause has been shown
    } catch (const std::exception &e) {
        ShowDBError(QString::fromLocal8Bit(e.what()), club.tableName());
    }
    // After any failure, an unfinished edit or insert on club and address is cancelled and both
    // tables are re-read, ignoring further errors, before -10 is returned.
    for (Table *table : {&club, &adress}) {
        try {
            if (table->state() == TableState::Edit || table->state() == TableState::Insert)
                table->cancel();
            table->refresh();
        } catch (...) {
        }
    }
    return -10;
}

void TOLWKDaten::EnsureReserveCategory(Table &kat)
{
    // Nothing to do when the reserve category number is already in use.
    if (kat.locate(QStringLiteral("KatNr"), ReserveKatNr))
        return;
    const LocateOptions ignoreCase{true, false};
    QString shortName;
    // The short name is "Res", or "Res01" when "Res" is taken, both compared ignoring case. When
    // both are taken, no reserve category is made.
    if (!kat.locate(QStringLiteral("KatKurz"), QStringLiteral("Res"), ignoreCase))
        shortName = QStringLiteral("Res");
    else if (!kat.locate(QStringLiteral("KatKurz"), QStringLiteral("Res01"), ignoreCase))
        shortName = QStringLiteral("Res01");
    else
        return;

    kat.append();
    InitKatRecord(kat);
    kat.setValue(QStringLiteral("KatNr"), ReserveKatNr);
    kat.setValue(QStringLiteral("KatKurz"), shortName);
    kat.setValue(QStringLiteral("KatLang"), MLTranslate(QStringLiteral("Reserve")));
    kat.post();
    kat.refresh();
}

// ---------------------------------------------------------------- SportIdent texts

QString SIStationModeText(int mode)
{
    // Modes not listed fall back to "Posten".
    const char *text = "Posten";
    switch (mode) {
    case 3: text = "Start"; break;
    case 4: text = "Ziel"; break;
    case 5: text = "SI-Karten lesen"; break;
    case 6: text = "Löschen (ohne Startnr.)"; break;
    case 7: text = "Löschen (vollständig)"; break;
    case 10: text = "Prüfen"; break;
    case 11: text = "Thermo-Drucker"; break;
    case 12: text = "Start mit Zeitgeber"; break;
    case 13: text = "Ziel mit Zeitgeber"; break;
    case 14: text = "Time Master"; break;
    case 15: text = "SPORTident Netzwerk"; break;
    default: break;
    }
    // fromUtf8 because some keys contain umlauts.
    return MLTranslate(QString::fromUtf8(text));
}

QString SIModeText(bool training)
{
    return MLTranslate(training ? QStringLiteral("Training") : QStringLiteral("Wettkampf_SIMode"));
}

int AskFirstStartNo(int initial)
{
    NumberRequest request;
    request.caption = QStringLiteral("1. Startnummer");
    request.label = QStringLiteral("Geben Sie die 1. Startnummer ein:");
    request.value = initial;
    request.maxValue = 99999;
    request.maxLength = 5;
    // A cancelled prompt yields no value and so -1. Input is limited to 5 digits and at most
    // 99999.
    return MessageService::instance().askNumber(request).value_or(-1);
}
