/*
 * Reads and writes a report layout as an ini file with the .rpf extension, keeping upload
 * passwords in the secret store under the layout file's name. It also turns the layout into grid
 * geometry and rows. LoadLayout and SaveLayout carry the settings plus the header and five line
 * column lists. PrepareLayout converts their 0.1 mm positions into zoomed screen pixels and sets
 * the fixed row count, which ShowRows then needs for the row heights. Each row has a kind: 100
 * plus the line number for data rows, or header, text, empty, page break and keep-together kinds.
 * ReapplyLayout reloads the file and moves the existing rows onto the new columns.
 */
#include "reports/RptDocument.h"

#include "core/MLTranslator.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"
#include "reports/LayoutLimits_p.h"
#include "reports/RptMetrics.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// std::nearbyint follows the current rounding mode; in the default mode ties go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// The file name with its extension replaced (or added).
QString changeFileExt(const QString &fileName, const QString &ext)
{
    const int slash = fileName.lastIndexOf('/');
    // Only a dot after the last slash counts: "x/b.txt" becomes "x/b.rpf", while "x.v2/b" becomes
    // "x.v2/b.rpf".
    const int dot = fileName.lastIndexOf('.');
    if (dot > slash)
        return fileName.left(dot) + ext;
    return fileName + ext;
}

// Upload passwords live in the secret store under the layout file's name.
QString secretKey(const QString &layoutFile, const char *server)
{
    // Only the file name goes into the key, so layouts of the same file name in different folders
    // use the same entries; the two servers of one layout differ in the last part.
    return QStringLiteral("Report/") + QFileInfo(layoutFile).fileName() + '/' + QLatin1String(server);
}

void loadPassword(TWebServer &server, const QString &layoutFile, const char *key)
{
    // A password already set is kept, and a server without a URL is not looked up.
    if (server.Password.isEmpty() && !server.URL.isEmpty())
        server.Password = SecretStore::instance().read(secretKey(layoutFile, key));
}

bool savePassword(const TWebServer &server, const QString &layoutFile, const char *key)
{
    // Writes when either value is set, so an empty password with a URL overwrites the stored one;
    // with neither set nothing is touched and the call counts as success.
    if (!server.Password.isEmpty() || !server.URL.isEmpty())
        return SecretStore::instance().write(secretKey(layoutFile, key), server.Password);
    return true;
}

QString lineSection(int line) { return QStringLiteral("Line%1").arg(line); }

void readColumns(const IniFile &ini, const QString &section, TRptLabelListe &list, bool &result,
                 LayoutLimits::Cuts &cuts)
{
    // The list is emptied first, so a missing section gives a line without columns.
    list.Clear();
    int columns = 0;
    for (const auto &[key, fullValue] : ini.ReadSectionValues(section)) {
        // Values are read up to 2047 characters, as layout files have always been read.
        const QString value = fullValue.left(2047);
        // Empty values are neither read nor counted.
        if (value.isEmpty())
            continue;
        // Columns past the bound are counted, not read.
        if (++columns > LayoutLimits::ColumnsMax)
            continue;
        TRptLabel label;
        // A value that does not parse marks the load as failed, but the remaining columns are
        // still read.
        if (!label.FromString(value, &cuts, section + '/' + key)) {
            result = false;
            continue;
        }
        // Strings get the caption as shown: the user title, otherwise the translated title key.
        list.Add(label.UserTitle.isEmpty() ? MLTranslate(label.TitleKey) : label.UserTitle, label);
    }
    // One note for the whole section, giving how many columns it held.
    if (columns > LayoutLimits::ColumnsMax)
        cuts.note(section + QStringLiteral(" Spalten"), columns, LayoutLimits::ColumnsMax);
}

void writeColumns(IniFile &ini, const QString &section, const TRptLabelListe &list)
{
    // Nothing is written for an empty list; SaveLayout has already erased the section, so it stays
    // absent.
    if (list.Count() == 0)
        return;
    // Visible columns first, each group by ascending Left; columns that tie
    // keep their order, so saving a layout again never reorders it.
    std::vector<const TRptLabel *> ordered;
    for (const TRptLabel &l : list.Objects)
        ordered.push_back(&l);
    std::stable_sort(ordered.begin(), ordered.end(), [](const TRptLabel *a, const TRptLabel *b) {
        if (a->Visible != b->Visible)
            return a->Visible;
        return a->Left < b->Left;
    });
    int i = 0;
    // Keys are renumbered Column0, Column1 and so on in sorted order, leaving no gaps.
    for (const TRptLabel *l : ordered)
        ini.WriteString(section, QStringLiteral("Column%1").arg(i++), l->AsString());
}

// Field ids that occur in more than one visible column, with their count.
QMap<int, int> repeatedIds(const TRptLabelListe &list)
{
    QMap<int, int> counts;
    for (const TRptLabel &l : list.Objects)
        if (l.Visible)
            ++counts[l.FieldId];
    // Ids seen only once are erased; erase returns the next iterator, so the loop goes on from
    // there.
    for (auto it = counts.begin(); it != counts.end();)
        it = it.value() > 1 ? std::next(it) : counts.erase(it);
    return counts;
}

} // namespace

TRptDocument::TRptDocument()
    : m_metrics(&QtRptMetrics::instance())
{
}

TRptDocument::~TRptDocument() = default;

const TRptLabelListe &TRptDocument::LayoutOfKind(quint8 kind) const
{
    if (kind == rkGroupHeader)
        return HeaderColumns;
    if (IsDataRow(kind))
        return LineColumns(kind - 100);
    return LineColumns(1);
}

void TRptDocument::SetMetrics(const RptMetricsProvider *metrics)
{
    // A null provider falls back to the Qt metrics.
    m_metrics = metrics ? metrics : &QtRptMetrics::instance();
}

bool TRptDocument::LoadLayout(const QString &fileName)
{
    // An empty name reloads the current layout file.
    if (!fileName.isEmpty())
        LayoutFileName = fileName;
    if (LayoutFileName.isEmpty())
        return false;
    // The extension is always forced to .rpf, and the stored name is changed to match.
    LayoutFileName = changeFileExt(LayoutFileName, QStringLiteral(".rpf"));

    const IniFile ini(LayoutFileName);
    // A missing file still loads every default below but makes the call return false.
    bool result = QFileInfo::exists(LayoutFileName);
    LayoutLimits::Cuts cuts;

    LayoutName = ini.ReadString("General", "Name", OwnerClassName);
    Title = ini.ReadString("General", "Title", QString());
    LayoutVersion = ini.ReadString("General", "Ver", QStringLiteral("V98"));
    DefaultFont.fromText(ini.ReadString("General", "DefaultFont", DefaultFont.toText()), &cuts,
                         QStringLiteral("General/DefaultFont"));
    // A zoom out of range is bounded and noted in cuts.
    Zoom = cuts.bound(QStringLiteral("General/Zoom"), LayoutLimits::ZoomMin, ini.ReadInteger("General", "Zoom", 100),
                      LayoutLimits::ZoomMax);

    const int csvType = ini.ReadInteger("Files", "CSVType", 0);
    // Unknown interface types fall back to 0, which GetInterfaceFileName treats as CSV.
    InterfaceType = quint8(csvType >= 0 && csvType <= 2 ? csvType : 0);
    PublishAsHTML = ini.ReadBool("Files", "AsHTM", true);
    InterfaceToWeb = ini.ReadBool("Files", "InterfacetoWeb", false);
    PublishToWeb = ini.ReadBool("Files", "PublishtoWeb", false);
    HTMLSeparatePages = ini.ReadBool("Files", "HTMSepP", false);
    HTMLFile = ini.ReadString("Files", "HTM", QString());
    TextFile = ini.ReadString("Files", "TXT", QString());
    SSDFile = ini.ReadString("Files", "SSD", QString());
    CSVFile = ini.ReadString("Files", "CSV", QString());
    XMLFile = ini.ReadString("Files", "XML", QString());

    InterfaceWebServer.FromText(ini.ReadString("Web", "InterfaceWebserver", QString()));
    PublishWebServer.FromText(ini.ReadString("Web", "PublishWebserver", QString()));
    // Placed after the server texts are read, since loadPassword only looks up servers that have a
    // URL.
    loadPassword(InterfaceWebServer, LayoutFileName, "InterfaceWebserver");
    loadPassword(PublishWebServer, LayoutFileName, "PublishWebserver");
    EMailSubject = ini.ReadString("Web", "EMailSubject", QString());
    // Without a Count key, the mail text already in memory is left as it was.
    if (ini.ValueExists("EMailText", "Count")) {
        EMailText.clear();
        // The count never reaches beyond the lines the section holds: a
        // wrong count must not make the load run through billions of keys.
        const int count = cuts.bound(QStringLiteral("EMailText/Count"), 0,
                                     qBound(0, ini.ReadInteger("EMailText", "Count", 0),
                                            int(ini.ReadSection("EMailText").size())),
                                     LayoutLimits::EMailLinesMax);
        // Missing ItemN keys are skipped, so the list can come out shorter than the count.
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("Item%1").arg(i);
            if (ini.ValueExists("EMailText", key))
                EMailText.append(ini.ReadString("EMailText", key, QString()));
        }
    }

    PrinterName = ini.ReadString("Printer", "Name", QString());
    // Only 0 and 1 are kept.
    Orientation = quint8(qBound(0, ini.ReadInteger("Printer", "Orientation", 0), 1));
    SeparatePages = ini.ReadBool("Printer", "SP", false);
    const auto margin = [&](const char *key) {
        return cuts.bound(QStringLiteral("Printer/") + QLatin1String(key), 0,
                          ini.ReadInteger("Printer", QString::fromLatin1(key), 0), LayoutLimits::ReportMarginMax);
    };
    MarginLeft = margin("LR");
    MarginTop = margin("OR");
    MarginRight = margin("RR");
    MarginBottom = margin("UR");
    // At least one copy.
    Copies = cuts.bound(QStringLiteral("Printer/Copies"), 1, ini.ReadInteger("Printer", "Copies", 1),
                        LayoutLimits::CopiesMax);

    readColumns(ini, "Header", HeaderColumns, result, cuts);
    for (int line = 1; line <= 5; ++line)
        readColumns(ini, lineSection(line), LineColumns(line), result, cuts);
    // All cuts of this load are reported together, after every section has been read.
    LayoutLimits::ReportCuts(LayoutFileName, cuts);
    return result;
}

bool TRptDocument::SaveLayout(const QString &fileName)
{
    QString name = fileName.isEmpty() ? LayoutFileName : fileName;
    if (name.isEmpty())
        return false;
    name = changeFileExt(name, QStringLiteral(".rpf"));
    // The layout now belongs to the name it was saved under, and so do its passwords.
    LayoutFileName = name;

    IniFile ini(name);
    // These sections are erased so that removed columns and stale keys vanish; the Files and Web
    // sections are only overwritten key by key.
    for (const char *section : {"General", "Printer", "Header", "Line1", "Line2", "Line3", "Line4", "Line5"})
        ini.EraseSection(QString::fromLatin1(section));
    if (LayoutName.isEmpty())
        LayoutName = OwnerClassName;

    ini.WriteString("General", "Name", LayoutName);
    ini.WriteString("General", "Title", Title);
    ini.WriteString("General", "Ver", LayoutVersion);
    ini.WriteString("General", "DefaultFont", DefaultFont.toText());
    ini.WriteInteger("General", "Zoom", Zoom);
    ini.WriteInteger("Files", "CSVType", InterfaceType);
    ini.WriteBool("Files", "AsHTM", PublishAsHTML);
    ini.WriteBool("Files", "InterfacetoWeb", InterfaceToWeb);
    ini.WriteBool("Files", "PublishtoWeb", PublishToWeb);
    ini.WriteString("Web", "InterfaceWebserver", InterfaceWebServer.ToText());
    ini.WriteString("Web", "PublishWebserver", PublishWebServer.ToText());
    PasswordsKept = savePassword(InterfaceWebServer, name, "InterfaceWebserver");
    // savePassword comes first, so it runs even when the first write failed; PasswordsKept is
    // false if either write failed.
    PasswordsKept = savePassword(PublishWebServer, name, "PublishWebserver") && PasswordsKept;
    ini.WriteString("Web", "EMailSubject", EMailSubject);
    // Erased so that items beyond the new count do not remain.
    ini.EraseSection("EMailText");
    ini.WriteInteger("EMailText", "Count", int(EMailText.size()));
    for (int i = 0; i < EMailText.size(); ++i)
        ini.WriteString("EMailText", QStringLiteral("Item%1").arg(i), EMailText[i]);
    ini.WriteBool("Files", "HTMSepP", HTMLSeparatePages);
    ini.WriteString("Files", "HTM", HTMLFile);
    ini.WriteString("Files", "TXT", TextFile);
    ini.WriteString("Files", "SSD", SSDFile);
    ini.WriteString("Files", "CSV", CSVFile);
    ini.WriteString("Files", "XML", XMLFile);
    ini.WriteString("Printer", "Name", PrinterName);
    ini.WriteInteger("Printer", "Orientation", Orientation);
    ini.WriteBool("Printer", "SP", SeparatePages);
    ini.WriteInteger("Printer", "LR", MarginLeft);
    ini.WriteInteger("Printer", "OR", MarginTop);
    ini.WriteInteger("Printer", "RR", MarginRight);
    ini.WriteInteger("Printer", "UR", MarginBottom);
    ini.WriteInteger("Printer", "Copies", Copies);

    writeColumns(ini, "Header", HeaderColumns);
    for (int line = 1; line <= 5; ++line)
        writeColumns(ini, lineSection(line), LineColumns(line));
    // Written to a temporary file beside it and renamed: a failed write
    // leaves the old layout whole.
    return static_cast<bool>(ini.UpdateFile());
}

bool TRptDocument::LoadStandardLayout(const QString &fileName)
{
    QString name = fileName.isEmpty() ? LayoutFileName : fileName;
    if (name.isEmpty())
        return false;
    name = changeFileExt(name, QStringLiteral(".rpf"));
    const QFileInfo info(name);
    // Reads the file of the same name in the Default folder beside it: "x/rep.rpf" loads
    // "x/Default/rep.rpf".
    const bool result = LoadLayout(info.dir().filePath(QStringLiteral("Default/") + info.fileName()));
    // LoadLayout pointed LayoutFileName at the default file; setting it back makes the next save
    // write the layout's own file.
    LayoutFileName = name;
    return result;
}

void TRptDocument::ResetLayout()
{
    // File, web, mail and printer name settings are left as they are.
    Orientation = 0;
    DefaultFont = CreateDefaultRptFont();
    SeparatePages = false;
    Zoom = 100;
    Copies = 1;
    MarginLeft = MarginTop = MarginRight = MarginBottom = 0;
    for (TRptLabelListe &l : LineColumnList) {
        l.Clear();
        l.Used = false;
    }
    HeaderColumns.Clear();
    Rows.Clear();
    m_widestRow = 0;
    m_defaultColWidth = ControlWidth();
    // Three grid rows, two of them fixed, until PrepareLayout counts the used lines.
    m_rowCount = 3;
    m_fixedRows = 2;
    m_rowHeights.clear();
    GeometryChanged();
}

void TRptDocument::UseLine(int line) { LineColumns(line).Used = true; }

bool TRptDocument::LineHasVisibleColumns(int line) const { return LineColumns(line).HasVisibleColumns(); }

int TRptDocument::CountVisibleColumns(int line, int fieldId) const { return LineColumns(line).CountVisible(fieldId); }

void TRptDocument::SetLineColumnTitle(int line, const QString &caption, int occurrence, int fieldId)
{
    LineColumns(line).SetCaption(caption, occurrence, fieldId);
}

QString TRptDocument::GetInterfaceFileName() const
{
    // 1 gives the SSD file, 2 the XML file, and any other type the CSV file.
    if (InterfaceType == 1)
        return SSDFile;
    if (InterfaceType == 2)
        return XMLFile;
    return CSVFile;
}

// The zoom box of the window allows 0; a zoom that small would measure every
// column as no characters wide and leave the text output empty.
int TRptDocument::Zoomed(double pixels) const
{
    // Example: 120 px at zoom 150 give 180.
    return roundHalfEven(pixels * LayoutLimits::bound(LayoutLimits::ZoomMin, Zoom, LayoutLimits::ZoomMax) / 100.0);
}

int TRptDocument::MM10ToPixels(int mm10) const
{
    // There are 254 tenths of a millimetre to the inch, so 254 at 96 dpi give 96 px.
    return roundHalfEven(double(mm10) * Metrics().screenPixelsPerInch() / 254.0);
}

double TRptDocument::PreviewUnitsPerInch() const
{
    return double(Metrics().screenPixelsPerInch()) * LayoutLimits::bound(LayoutLimits::ZoomMin, Zoom, LayoutLimits::ZoomMax)
           / 100.0;
}

QList<int> TRptDocument::UsedLines() const
{
    QList<int> used;
    for (int line = 1; line <= 5; ++line)
        if (LineColumns(line).Used)
            used.append(line);
    return used;
}

void TRptDocument::WidenTo(int width)
{
    // Only ever grows; the default column width keeps room for four cell margins, so a width of
    // 500 with a margin of 7 needs at least 528.
    if (width > m_widestRow) {
        m_widestRow = width;
        if (m_defaultColWidth < width + 4 * m_cellMargin)
            m_defaultColWidth = width + 4 * m_cellMargin;
    }
}

void TRptDocument::PrepareLayout()
{
    const RptMetricsProvider &m = Metrics();
    const double dpi = m.screenPixelsPerInch();
    const RptFontMetrics def = m.measure(DefaultFont, dpi);
    m_widestRow = 0;
    m_defaultColWidth = ControlWidth();
    // The cell margin is the zoomed average character width of the default font; WidenTo and
    // AddTextRow measure text with it.
    m_cellMargin = Zoomed(def.averageCharWidth);

    auto prepare = [&](TRptLabelListe &list) {
        int height = 0, descent = 0;
        for (TRptLabel &l : list.Objects) {
            // Only visible columns set the row height and descent; columns without an own font use
            // the default font's measures.
            if (l.Visible) {
                const RptFontMetrics fm = l.Font ? m.measure(*l.Font, dpi) : def;
                height = qMax(height, fm.height);
                descent = qMax(descent, fm.descent);
            }
            // Pixel positions are set for hidden columns too.
            l.LeftPx = Zoomed(MM10ToPixels(l.Left));
            l.WidthPx = Zoomed(MM10ToPixels(l.Width));
        }
        list.RowHeight = Zoomed(height);
        list.MaxDescent = Zoomed(descent);
    };
    prepare(HeaderColumns);
    for (TRptLabelListe &l : LineColumnList)
        prepare(l);

    // The widest row is the furthest right edge of any column list.
    WidenTo(HeaderColumns.RightEdge());
    for (const TRptLabelListe &l : LineColumnList)
        WidenTo(l.RightEdge());

    const int used = int(UsedLines().size());
    // Two used lines give 4 grid rows, 3 of them fixed; ShowRows relies on these values, so
    // PrepareLayout has to run before it.
    m_rowCount = used + 2;
    m_fixedRows = used + 1;
    m_defaultRowHeight = Zoomed(def.height);
    m_rowHeights.clear();
    GeometryChanged();
}

void TRptDocument::ShowRows()
{
    // An empty report still shows one empty row.
    if (Rows.Count() == 0)
        Rows.Add(QString(), rkEmpty);
    m_rowCount = Rows.Count() + m_fixedRows;
    m_rowHeights = QList<int>(m_rowCount, m_defaultRowHeight);
    // The second-last fixed row is 5/4 of the default height and the last one is 1 px, so a
    // default of 16 gives 20 and 1.
    if (m_fixedRows >= 2)
        m_rowHeights[m_fixedRows - 2] = roundHalfEven(m_defaultRowHeight * 5.0 / 4.0);
    m_rowHeights[m_fixedRows - 1] = 1;
    for (int i = 0; i < Rows.Count(); ++i) {
        const quint8 kind = Rows.Kinds[i];
        int h = m_defaultRowHeight;
        if (IsControlRow(kind))
            h = -1;
        else if (kind == rkEmpty)
            h = LineColumns(1).RowHeight / 2;
        else if (IsDataRow(kind))
            h = LineColumns(kind - 100).RowHeight;
        else if (kind == rkGroupHeader)
            h = HeaderColumns.RowHeight;
        m_rowHeights[m_fixedRows + i] = h;
    }
    RowsRefreshed(false, true);
}

void TRptDocument::ClearRows()
{
    Rows.Clear();
    m_rowCount = m_fixedRows + 1;
    ShowRows();
}

int TRptDocument::RowHeight(int gridRow) const
{
    // Outside the stored heights, the last fixed row is still 1 px and any other row gets the
    // default height.
    if (gridRow >= 0 && gridRow < m_rowHeights.size())
        return m_rowHeights[gridRow];
    if (gridRow == m_fixedRows - 1)
        return 1;
    return m_defaultRowHeight;
}

int TRptDocument::ReapplyLayout()
{
    // These copies are taken first because LoadLayout overwrites the lists.
    const TRptZeilenListe oldRows = Rows;
    const std::array<TRptLabelListe, 5> oldLines = LineColumnList;
    const TRptLabelListe oldHeader = HeaderColumns;

    std::array<QMap<int, int>, 5> before;
    for (int i = 0; i < 5; ++i)
        before[size_t(i)] = repeatedIds(oldLines[size_t(i)]);
    LoadLayout(LayoutFileName);
    // If any line now repeats a different set of field ids, or repeats them a different number of
    // times, -1 is returned; the new layout stays loaded and Rows are left untouched.
    for (int i = 0; i < 5; ++i)
        if (repeatedIds(LineColumnList[size_t(i)]) != before[size_t(i)])
            return -1;

    Rows.Clear();
    for (int r = 0; r < oldRows.Count(); ++r) {
        const quint8 kind = oldRows.Kinds[r];
        const QString &text = oldRows.Strings[r];
        if (IsDataRow(kind)) {
            const int line = kind - 100;
            const TRptLabelListe &oldCols = oldLines[size_t(line - 1)];
            const TRptLabelListe &newCols = LineColumns(line);
            QString row = newCols.EmptyRow();
            // Cells are split by the old column count and matched to the new columns by field id.
            const QStringList cells = SplitCells(text, oldCols.Count());
            QHash<int, int> counters;
            for (int k = 0; k < cells.size() && k < oldCols.Count(); ++k) {
                const int id = oldCols.Objects[k].FieldId;
                // The nth cell of a field goes to that field's nth column, so a field shown twice
                // gets occurrences 1 and 2; a field shown at most once in the new line gets 0.
                const int occurrence = ++counters[id];
                newCols.SetCell(row, newCols.CountVisible(id) <= 1 ? 0 : occurrence, id, cells[k]);
            }
            AddLineRow(line, row);
        } else if (kind == rkGroupHeader) {
            QString row = HeaderColumns.EmptyRow();
            const QStringList cells = SplitCells(text, oldHeader.Count());
            // Header cells always go by field id with occurrence 0.
            for (int k = 0; k < cells.size() && k < oldHeader.Count(); ++k)
                HeaderColumns.SetCell(row, 0, oldHeader.Objects[k].FieldId, cells[k]);
            AddHeaderRow(row);
        } else {
            // Text, empty, page break and all other rows are copied unchanged.
            Rows.Add(text, kind);
        }
    }
    return 0;
}

void TRptDocument::NewLineRow(int line, QString &row) const { row = LineColumns(line).EmptyRow(); }

void TRptDocument::NewHeaderRow(QString &row) const { row = HeaderColumns.EmptyRow(); }

void TRptDocument::SetLineCell(int line, QString &row, int occurrence, int fieldId, const QString &cell) const
{
    LineColumns(line).SetCell(row, occurrence, fieldId, cell);
}

void TRptDocument::SetHeaderCell(QString &row, const QString &cell, int occurrence, int fieldId) const
{
    HeaderColumns.SetCell(row, occurrence, fieldId, cell);
}

void TRptDocument::AfterAppend()
{
    // Trimming applies only in log mode, once more than MaxLogRows rows are held.
    if (!LogMode || Rows.Count() <= MaxLogRows)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Drops the oldest fifth of MaxLogRows: with 1000, the 1001st row removes the first 200 and
    // leaves 801.
    const int n = qMin(Rows.Count(), MaxLogRows / 5);
    Rows.RemoveFirst(n);
    // Body row heights are removed along with their rows; the heights of the fixed rows stay.
    if (m_rowHeights.size() > m_fixedRows)
        m_rowHeights.remove(m_fixedRows, qMin<qsizetype>(n, m_rowHeights.size() - m_fixedRows));
    QApplication::restoreOverrideCursor();
}

void TRptDocument::AddLineRow(int line, const QString &row)
{
    Rows.Add(row, quint8(100 + line));
    AfterAppend();
}

void TRptDocument::AddHeaderRow(const QString &row) { Rows.Add(row, rkGroupHeader); }

void TRptDocument::AddTextRow(const QString &text, bool refresh)
{
    // An empty text adds no row, but the refresh still happens.
    if (!text.isEmpty()) {
        Rows.Add(text, rkText);
        AfterAppend();
    }
    if (refresh) {
        m_rowCount = Rows.Count() + m_fixedRows;
        // Heights are only shortened, never extended; rows beyond them take the default height
        // from RowHeight.
        m_rowHeights.resize(qMin<qsizetype>(m_rowHeights.size(), m_rowCount));
        // Estimates the text's width as its length in cell margins, so 40 characters at 7 px widen
        // the grid to 280.
        WidenTo(int(text.size()) * m_cellMargin);
        RowsRefreshed(true, false);
    }
}

void TRptDocument::AppendLine1Row(const QString &row, bool refresh)
{
    Rows.Add(row, rkLine1);
    AfterAppend();
    if (refresh) {
        m_rowCount = Rows.Count() + m_fixedRows;
        m_rowHeights.resize(qMin<qsizetype>(m_rowHeights.size(), m_rowCount));
        // The second flag is set only for the report's first row.
        RowsRefreshed(true, Rows.Count() == 1);
    }
}

void TRptDocument::AddEmptyRow() { Rows.Add(QString(), rkEmpty); }

void TRptDocument::AddPageBreak() { Rows.Add(QString(), rkPageBreak); }

// The count is kept within 0..255 and stored as the row's text.
void TRptDocument::AddKeepTogether(int n) { Rows.Add(QString::number(qBound(0, n, 255)), rkKeepTogether); }

void TRptDocument::RowsRefreshed(bool, bool) {}
