/*
 * Turns a table's internal name into the words users read for it, by scanning a fixed list of
 * pairs; a name found in none of them comes back unchanged.
 */
#include "core/TableWords.h"

#include <utility>

QString TableWord(const QString &tableName)
{
    static const std::pair<const char *, const char *> words[] = {
        {"Teiln", "Teilnehmer"},
        {"TeilnZeit", "Zeiten der Teilnehmer"},
        {"Adress", "Adressen"},
        {"Club", "Vereine"},
        {"Kat", "Kategorien"},
        {"Bahnen", "Strecken"},
        {"BahnTeil", "Streckenteile"},
        {"BahnPosten", "Posten der Strecken"},
        {"FinishLog", "Zeitnahme"},
        {"FinishKennung", "Kennungen der Zeitnahme"},
        {"SpKat", "Sprecher-Zeitnahmepunkte"},
        {"SITeiln", "SI-Karten der Teilnehmer"},
        {"SITeilnSC6", "SI-Karten der Teilnehmer (SI-Card 6)"},
        {"SIStation", "SI-Stationen"},
        {"SIPunch", "SI-Stempel"},
        {"ArTeiln", "Läufer im Archiv"},
        {"ArAdress", "Adressen im Archiv"},
        {"ArClub", "Vereine im Archiv"},
        {"ArKat", "Kategorien im Archiv"},
        {"SILost", "Verlorene SI-Karten"},
    };
    // The first match ignoring letter case wins, so "teiln" and "TEILN" both give "Teilnehmer"; a
    // name matching no pair falls through to the unchanged return below.
    for (const auto &[name, word] : words)
        if (tableName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(word);
    return tableName;
}
