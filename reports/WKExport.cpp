/*
 * Writes the participant exchange file: the six competition tables in folder are opened, then the
 * header line and one WriteTeiln line per participant go, Windows-1252 encoded with CRLF ends,
 * into a QSaveFile that is committed at the end. The result is the number of participant lines, or
 * -1 with a reason in error.
 */
#include "reports/WKExport.h"

#include "core/WKFiles.h"
#include "platform/FolderSync.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "reports/TeilnExport.h"

#include <QSaveFile>

int WriteWKExportFile(const QString &folder, const QString &fileName, const TWKExportSettings &settings,
                      QString *error, const std::function<void(int, int)> &progress)
{
    try {
        Table teiln(folder, QStringLiteral("Teiln")), kat(folder, QStringLiteral("Kat")),
            bahnen(folder, QStringLiteral("Bahnen")), club(folder, QStringLiteral("Club")),
            adress(folder, QStringLiteral("Adress")), bahnTeil(folder, QStringLiteral("BahnTeil"));
        for (Table *t : {&teiln, &kat, &bahnen, &club, &adress, &bahnTeil})
            t->open();
        club.setIndexName(QStringLiteral("OrtAbk"));

        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = NotWrittenReason(fileName);
            return -1;
        }
        // WriteTeiln and TeilnHeader add no line ends, so each line gets CRLF here.
        const QByteArray crlf("\r\n");
        file.write(Win1252::encode(TeilnHeader()) + crlf);
        const int total = teiln.recordCount();
        int written = 0;
        for (teiln.first(); !teiln.eof(); teiln.next()) {
            file.write(Win1252::encode(WriteTeiln(settings.stage, settings.timeFormat, bahnen, kat, club, adress,
                                                  teiln, &bahnTeil))
                       + crlf);
            ++written;
            if (progress)
                progress(written, total);
        }
        // QSaveFile keeps writing aside until this commit, so a failure before it leaves any
        // earlier file at fileName untouched.
        const PlaceResult placed = CommitIntoPlace(file);
        if (!placed.inPlace) {
            if (error)
                *error = NotWrittenReason(fileName);
            return -1;
        }
        // Not yet synced still counts as written: the count is returned, and error only carries a
        // warning.
        if (!placed.synced && error)
            *error = NotYetSafeText(fileName);
        return written;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return -1;
    }
}
