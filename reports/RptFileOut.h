#pragma once

#include "reports/RptFont.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class TRptDocument;
class THTMLWriter;
struct RptStyles;

// Writes a report as a fixed-width text file (Windows-1252, CR LF): a header
// block, the captions of the used line layouts, then one line per row. The
// file written is recorded in the report's OutputFiles.
class TRptTXTFileout
{
public:
    TRptTXTFileout(const QString &title, const QString &fileName, const QString &leftText, TRptDocument &grid);
    virtual ~TRptTXTFileout();

    // Throws EFileWriteError when the file cannot be written.
    void Execute();

    // Taken when the renderer is made; the header shows it.
    QString DateText;
    int ReportWidth() const { return m_width; }

protected:
    virtual void WriteReport();
    virtual void WriteRow();
    virtual void WriteHeaderBlock();
    void WriteColumnTitles();
    void writeLine(const QString &line);

    TRptDocument &m_grid;
    QString m_title;
    QString m_fileName;
    QString m_leftText;
    int m_row = 0;
    int m_width = 60;
    QFile m_file;
    QFile *m_out = &m_file;
};

// Writes a report as HTML: the fixed-width text in a preformatted block, with
// the page head and a header table; with HTMLSeparatePages one page per group
// (name_0001.htm, ...) and the main file as their index.
class TRptHTMLFileout : public TRptTXTFileout
{
public:
    TRptHTMLFileout(const QString &title, THTMLWriter &writer, const QString &leftText, TRptDocument &grid);
    ~TRptHTMLFileout() override;

    void Execute();

protected:
    void WriteReport() override;
    void WriteRow() override;
    void WriteHeaderBlock() override {}

private:
    void BeginPage();
    void EndPage();
    void NewGroupPage(const QString &title);
    void WriteIndexPage();
    void WriteHeaderTable();
    void DeleteGroupPages();
    QString FormatCell(const QString &text, const std::optional<RptFont> &font, const RptStyles &marks) const;

    THTMLWriter &m_writer;
    QStringList m_pages;  // group page file names without folder
    QStringList m_titles; // group titles
    bool m_separate = false;
    // The page body and the column titles are collected in files of a private folder.
    QTemporaryDir m_workDir;
    QString m_workFile;
    QString m_colTitlesFile;
};
