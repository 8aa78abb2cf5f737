#include "core/LookupTexts.h"

#include "core/FieldRules.h"
#include "platform/Table.h"

namespace {
// A single instance, so LookupUnknownText can hand out a reference that stays valid.
const QString Unknown = QStringLiteral("???");

QString text(const Table &t, const char *name) { return t.fieldByName(name).asString(); }

QString joinOrtAbk(const QString &first, const QString &second)
{
    return second.isEmpty() ? first : first + ' ' + second;
}

QString textByNr(int nr, Table &table, const char *keyField, const char *textField)
{
    // A negative number means no entry, so no lookup is tried and the cursor does not move.
    if (nr < 0)
        return {};
    try {
        if (!table.locate(keyField, nr))
            return Unknown;
        return text(table, textField);
    } catch (const std::exception &) {
        return Unknown;
    }
}
} // namespace

const QString &LookupUnknownText() { return Unknown; }

QString ClubNameAbkOrt(const Table &club)
{
    try {
        const QString abk = text(club, "Abk");
        const QString ort = text(club, "Ort");
        return abk.isEmpty() ? ort : abk + ' ' + ort;
    } catch (const std::exception &) {
        return Unknown;
    }
}

QString ClubNameOrtAbk(const Table &club)
{
    try {
        return joinOrtAbk(text(club, "Ort"), text(club, "Abk"));
    } catch (const std::exception &) {
        return Unknown;
    }
}

QString AddressText(const Table &address, bool withName)
{
    try {
        // Empty parts still add their separator: an address without Zus reads "Hauptstr. 1, ,
        // 12345, Ort".
        QString s = text(address, "Strasse") + ", " + text(address, "Zus") + ", " + text(address, "PLZ") + ", "
                    + text(address, "Ort");
        if (withName)
            s = text(address, "Name") + ", " + s;
        return s;
    } catch (const std::exception &) {
        return Unknown;
    }
}

QString AddressTextById(int id, Table &address, bool withName)
{
    try {
        if (!address.locate("IdNr", id))
            return {};
        return AddressText(address, withName);
    } catch (const std::exception &) {
        return Unknown;
    }
}

QString ClubNameByNr(int clubNr, Table &club)
{
    if (clubNr < 0)
        return {};
    try {
        if (!club.locate("ClubNr", clubNr))
            return Unknown;
        return ClubNameAbkOrt(club);
    } catch (const std::exception &) {
        return Unknown;
    }
}

QString KatKurzByNr(int katNr, Table &kat) { return textByNr(katNr, kat, "KatNr", "KatKurz"); }

QString KatLangByNr(int katNr, Table &kat) { return textByNr(katNr, kat, "KatNr", "KatLang"); }

void SplitNameField(Table &table, int method)
{
    // Only layout numbers from VornameNachname to NachnameKommaVorname are split; any other number
    // leaves the record untouched.
    if (method < VornameNachname || method > NachnameKommaVorname)
        return;
    // Name is read once before either field is written, so overwriting Name cannot change the
    // split.
    const SplitNameResult parts = SplitName(table.fieldByName("Name").asString(), method);
    table.fieldByName("Name").setValue(parts.surname);
    table.fieldByName("Vorname").setValue(parts.firstName);
}
