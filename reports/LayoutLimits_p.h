#pragma once

#include "core/MsgBox.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What a report (.rpf) or label (.lmf) layout file may ask for. Layout files
// are edited by hand and passed between event offices, so every size and
// count they hold is brought into these ranges when read; the layout saved
// afterwards holds the bounded value. The ranges are far beyond any real
// sheet, so a sound layout never changes.
namespace LayoutLimits {

// Positions and widths keep -1, the mark of a value not set.
constexpr int Unset = -1;
// Report columns, in 0.1 mm from the left margin: one metre.
constexpr int ColumnMax = 10000;
// Report page margins in 0.1 mm (the print dialog takes three digits).
constexpr int ReportMarginMax = 999;
// Preview zoom in percent.
constexpr int ZoomMin = 10;
constexpr int ZoomMax = 400;
// Copies per print (the print dialog takes two digits).
constexpr int CopiesMax = 99;
// Font size in points.
constexpr int FontSizeMin = 1;
constexpr int FontSizeMax = 200;
// Label field position and width in mm (1000 stands for "to the right edge").
constexpr int LabelFieldMax = 1000;
// Label sheet margins in mm.
constexpr int LabelMarginMax = 500;

// Columns of the group header or of one line of a report. Every column is
// a field of each exported row, so this is what bounds a row of a text or
// interface file; a real list uses some twenty.
constexpr int ColumnsMax = 200;
// Lines of the e-mail text stored with a report layout.
constexpr int EMailLinesMax = 1000;
// Fields of one label.
constexpr int LabelFieldsMax = 200;

inline int bound(int low, int value, int high) { return qBound(low, value, high); }

// The values one load brought into range, each named by where it stood in
// the file, so the user learns what the layout holds now.
class Cuts
{
public:
    int bound(const QString &where, int low, int value, int high)
    {
        const int kept = qBound(low, value, high);
        if (kept != value)
            note(where, value, kept);
        return kept;
    }
    void note(const QString &where, qint64 read, qint64 kept)
    {
        m_items << QStringLiteral("%1: %2, jetzt %3").arg(where).arg(read).arg(kept);
    }
    const QStringList &items() const { return m_items; }

private:
    QStringList m_items;
};

// Says in one message which values of the layout file were cut; nothing
// when none was. A file full of wrong values is named by its first lines.
inline void ReportCuts(const QString &fileName, const Cuts &cuts)
{
    if (cuts.items().isEmpty())
        return;
    constexpr int shown = 20;
    QStringList lines = cuts.items().mid(0, shown);
    if (cuts.items().size() > shown)
        lines << QStringLiteral("... und %1 weitere").arg(cuts.items().size() - shown);
    ShowMessageBox(QStringLiteral("Layout-Datei"),
                   QStringLiteral("Die Layout-Datei %1 enthält Werte außerhalb der zulässigen Grenzen. "
                                  "Sie wurden begrenzt:")
                           .arg(QFileInfo(fileName).fileName())
                       + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")));
}

} // namespace LayoutLimits
