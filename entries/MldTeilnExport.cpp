#include "entries/MldTeilnExport.h"

#include "core/AppCfg.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "core/XMLUtil.h"
#include "platform/Table.h"
#include "reports/TeilnExport.h"

#include <QFile>

QHash<int, int> CountTeilnBy(const Table &teiln, const QString &field)
{
    QHash<int, int> counts;
    const BatchRows rows = teiln.readBatch({field});
    for (int i = 0; i < rows.size(); ++i)
        ++counts[rows.isNull(i, 0) ? -1 : int(rows.integer(i, 0))];
    return counts;
}

TeilnClubCounts CountTeilnByClub(const Table &teiln, const QList<int> &clubNrs)
{
    const QHash<int, int> counts = CountTeilnBy(teiln, QStringLiteral("ClubNr"));
    TeilnClubCounts result;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.key() < 0)
            result.withoutClub += it.value();
    result.total = result.withoutClub;
    for (int nr : clubNrs) {
        const int n = nr < 0 ? 0 : counts.value(nr);
        result.perClub.append({nr, n});
        result.total += n;
    }
    return result;
}

bool WriteEntryListXML(const QString &fileName, const QList<int> &teilnIds, const EntryListTables &t, int stage,
                       int timeFormat, TWarteBox *box)
{
    // The record writers follow the run-time output form and list kind.
    const QString kind = AppCfg().XMLListKind;
    const int format = AppCfg().InterfaceFormat;
    AppCfg().XMLListKind = QStringLiteral("EntryList");
    AppCfg().InterfaceFormat = 2;
    QFile file(fileName);
    // Every value went through XMLEscape: the text holds Latin-1 characters only.
    TXMLLineWriter out(file, file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    try {
        out.put(XMLHeader(QStringLiteral("EntryList")));
        if (box)
            box->SetRange(1, int(teilnIds.size()));
        bool open = false;
        int previousClub = 0;
        int n = 0;
        for (int id : teilnIds) {
            if (box) {
                box->SetStatus(QString::number(++n));
                box->Step();
            }
            if (!out.ok())
                break;
            if (!t.teiln.locate(QStringLiteral("IdNr"), id))
                continue;
            const int clubNr = FieldAsInt(t.teiln.fieldByName(QStringLiteral("ClubNr")));
            if (!open || clubNr != previousClub) {
                if (open)
                    out.put(XMLEndTag2(QStringLiteral("ClubEntry")));
                out.put(XMLStartTag(QStringLiteral("ClubEntry")));
                // A ClubEntry needs a club: participants without one get an
                // empty club id.
                if (clubNr >= 0 && t.club.locate(QStringLiteral("ClubNr"), clubNr))
                    out.put(WriteClub(t.club, t.adress));
                else
                    out.put(XMLElement(QStringLiteral("ClubId"), QString()));
                open = true;
                previousClub = clubNr;
            }
            out.put(WriteTeiln(stage, timeFormat, t.bahnen, t.kat, t.club, t.adress, t.teiln));
        }
        if (open)
            out.put(XMLEndTag2(QStringLiteral("ClubEntry")));
        out.put(XMLEndTag(QStringLiteral("EntryList")));
    } catch (...) {
        out.fail();
    }
    AppCfg().XMLListKind = kind;
    AppCfg().InterfaceFormat = format;
    bool ok = out.ok();
    if (file.isOpen()) {
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
    }
    return ok;
}
