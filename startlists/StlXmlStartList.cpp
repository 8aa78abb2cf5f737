#include "startlists/StlXmlStartList.h"

#include "core/AppCfg.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "core/XMLUtil.h"
#include "platform/Table.h"
#include "reports/TeilnExport.h"

#include <QSaveFile>

#include <optional>

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString BahnNrF = QStringLiteral("BahnNr");

// The record writers follow the program-wide output form and list kind; the
// user's own choice comes back whatever happens on the way.
class XmlListKindScope
{
public:
    XmlListKindScope() : m_kind(AppCfg().XMLListKind), m_format(AppCfg().InterfaceFormat)
    {
        AppCfg().XMLListKind = QStringLiteral("StartList");
        AppCfg().InterfaceFormat = 2;
    }
    ~XmlListKindScope()
    {
        AppCfg().XMLListKind = m_kind;
        AppCfg().InterfaceFormat = m_format;
    }
    XmlListKindScope(const XmlListKindScope &) = delete;
    XmlListKindScope &operator=(const XmlListKindScope &) = delete;

private:
    QString m_kind;
    int m_format;
};

// The group number of the participant teiln stands on and, when the group's
// record is found, its name; -1 and an empty name when not.
struct Group
{
    int nr = -1;
    QString name;
};

Group categoryGroup(const StlXmlTables &t)
{
    Group g;
    g.nr = FieldAsInt(t.teiln.fieldByName(KatNrF));
    if (g.nr >= 0 && t.kat.locate(KatNrF, g.nr))
        g.name = t.kat.fieldByName(QStringLiteral("KatLang")).asString();
    return g;
}

Group courseGroup(const StlXmlTables &t, const QString &courseField)
{
    Group g;
    const int katNr = FieldAsInt(t.teiln.fieldByName(KatNrF));
    if (katNr < 0 || !t.kat.locate(KatNrF, katNr))
        return g;
    g.nr = FieldAsInt(t.kat.fieldByName(courseField));
    if (g.nr >= 0 && t.bahnen.locate(BahnNrF, g.nr))
        g.name = t.bahnen.fieldByName(QStringLiteral("Bez")).asString();
    return g;
}

} // namespace

bool WriteXmlStartList(const QString &fileName, StlXmlGroups groups, const QList<int> &teilnIds,
                       const StlXmlTables &t, int stage, int timeFormat, TWarteBox *box)
{
    const XmlListKindScope scope;
    stage = qBound(1, stage, 6);
    const QString courseField = BahnNrF + QString::number(stage);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    // Every value went through XMLEscape: the text holds Latin-1 characters only.
    const auto put = [&](const QString &piece) {
        if (!ok)
            return;
        const QByteArray bytes = piece.toLatin1() + "\r\n";
        ok = file.write(bytes) == bytes.size();
    };
    try {
        put(XMLHeader(QStringLiteral("StartList")));
        if (box)
            box->SetRange(1, int(teilnIds.size()));
        std::optional<int> open; // the group of the open ClassStart
        int row = 0;
        for (int id : teilnIds) {
            if (box) {
                box->SetStatus(QString::number(++row));
                box->Step();
            }
            if (!ok)
                break;
            if (!t.teiln.locate(IdNrF, id))
                continue;
            const Group g = groups == StlXmlGroups::Categories ? categoryGroup(t) : courseGroup(t, courseField);
            if (!open || *open != g.nr) {
                if (open)
                    put(XMLEndTag(QStringLiteral("ClassStart")));
                put(XMLStartTag(QStringLiteral("ClassStart")));
                put(XMLElement(QStringLiteral("ClassShortName"), g.name));
                open = g.nr;
            }
            put(WriteTeiln(stage, timeFormat, t.bahnen, t.kat, t.club, t.adress, t.teiln, &t.bahnTeil));
        }
        if (open)
            put(XMLEndTag(QStringLiteral("ClassStart")));
        put(XMLEndTag(QStringLiteral("StartList")));
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
