/*
 * Builds the mail list for a report published as one HTML page per club. Each fill function walks
 * the report rows, finds the club each row belongs to, and passes it to addClubMails. That helper
 * appends one list row for each linked address that has an e-mail. A running page counter pairs
 * the n-th club met with outputFiles[n], so the report rows must come in the order the pages were
 * written.
 */
#include "reports/ClubMailList.h"

#include "core/LookupTexts.h"
#include "core/TableHelpers.h"
#include "platform/Table.h"

#include <QFileInfo>

#include <optional>

// The second argument of each str() is the column's width in characters; ClubNr is the only
// integer column.
TableDef MailListDef()
{
    TableDef def;
    def.name = QStringLiteral("MailList");
    def.str(QStringLiteral("Name"), 80)
        .integer(QStringLiteral("ClubNr"))
        .str(QStringLiteral("OrtAbk"), 80)
        .str(QStringLiteral("EMail"), 120)
        .str(QStringLiteral("HTMDatei"), 255);
    return def;
}

namespace {

// One line per address of the club (there are three links) that has an e-mail;
// htmFile is the club's page of the output, when it has one.
void addClubMails(Table &club, Table &adress, Table &mailList, int clubNr, const std::optional<QString> &htmFile)
{
    // The three links are read in this fixed order, so a club's rows come out as first, second,
    // then third address.
    for (const char *link : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"}) {
        const int id = FieldAsInt(club.fieldByName(QLatin1String(link)));
        // An id of zero or below means the link is unused. A linked address that is not found in
        // adress is skipped, and so is one without an e-mail.
        if (id <= 0 || !adress.locate(QStringLiteral("IdNr"), id))
            continue;
        const QString email = adress.fieldByName(QStringLiteral("EMail")).asString();
        if (email.isEmpty())
            continue;
        mailList.append();
        mailList.setValue(QStringLiteral("Name"), adress.fieldByName(QStringLiteral("Name")).asString());
        mailList.setValue(QStringLiteral("ClubNr"), clubNr);
        mailList.setValue(QStringLiteral("OrtAbk"), ClubNameOrtAbk(club));
        mailList.setValue(QStringLiteral("EMail"), email);
        // Without a page for the club, HTMDatei is left unset, so it stays null.
        if (htmFile)
            mailList.setValue(QStringLiteral("HTMDatei"), *htmFile);
        mailList.post();
    }
}

} // namespace

void FillMailListFromParticipants(Table &reportRows, Table &teiln, Table &club, Table &adress, Table &mailList,
                                  const QStringList &outputFiles)
{
    mailList.close();
    mailList.open();
    // Starting at -1 makes the first club met count as a new one.
    int lastClub = -1;
    int page = 0;
    for (reportRows.first(); !reportRows.eof(); reportRows.next()) {
        if (!teiln.locate(QStringLiteral("IdNr"), reportRows.field(0).asInteger()))
            continue;
        const int clubNr = FieldAsInt(teiln.fieldByName(QStringLiteral("ClubNr")));
        // Consecutive rows of one club give one set of mails. A club that reappears after another
        // club is taken again and gets the next page.
        if (clubNr == lastClub)
            continue;
        // A participant whose club is not found advances neither lastClub nor the page counter.
        if (!club.locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        lastClub = clubNr;
        // Incrementing first gives the first club entry 1, since entry 0 is the main page. With
        // outputFiles {main, a, b}, the first club gets a, the second b, and a third none.
        ++page;
        addClubMails(club, adress, mailList, clubNr,
                     page < outputFiles.size() ? std::optional<QString>(outputFiles[page]) : std::nullopt);
    }
}

void FillMailListFromClubs(Table &reportRows, Table &club, Table &adress, Table &mailList,
                           const QStringList &outputFiles)
{
    mailList.close();
    mailList.open();
    QString folder;
    // QFileInfo::path gives "." for a bare file name, and then no folder is prefixed. For
    // "out/list.htm" the folder becomes "out/", so page "c1.htm" turns into "out/c1.htm".
    if (!outputFiles.isEmpty()) {
        folder = QFileInfo(outputFiles.first()).path();
        if (!folder.isEmpty() && folder != QLatin1String("."))
            folder += QLatin1Char('/');
        else
            folder.clear();
    }
    int page = 0;
    for (reportRows.first(); !reportRows.eof(); reportRows.next()) {
        if (!club.locate(QStringLiteral("ClubNr"), reportRows.field(0).asInteger()))
            continue;
        // Only clubs that are found count as pages, matching the pages the output wrote for them.
        ++page;
        const int clubNr = FieldAsInt(club.fieldByName(QStringLiteral("ClubNr")));
        addClubMails(club, adress, mailList, clubNr,
                     page < outputFiles.size() ? std::optional<QString>(folder + outputFiles[page]) : std::nullopt);
    }
}
