// A competition database in a temporary folder, made the open competition for
// the windows under test. Declare it after TempHome and ScriptedMessages so the
// settings it frees and loads belong to the test's own home folder.
#pragma once

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "testing/TableRows.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include <map>

class CompetitionFolder
{
public:
    // Where the databases lie: the competition straight in the temporary
    // folder, or a competition and an archive side by side in subfolders.
    enum Layout { CompetitionOnly, WithArchive };

    explicit CompetitionFolder(Layout layout = CompetitionOnly)
    {
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        InstallDefaultLayouts();
        if (layout == WithArchive) {
            m_archive = m_dir.filePath("Archive");
            m_path = m_dir.filePath("PXWK0001");
            QDir().mkpath(m_archive);
            QDir().mkpath(m_path);
            WKDaten().ArchiveFolder = m_archive;
            create(m_archive, ArchiveTableDefs());
        } else {
            m_path = m_dir.path();
        }
        WKDaten().WKFolder = m_path;
        create(m_path, CompetitionTableDefs());
    }
    ~CompetitionFolder()
    {
        if (!m_archive.isEmpty())
            Database::release(m_archive);
        Database::release(m_path);
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
    CompetitionFolder(const CompetitionFolder &) = delete;
    CompetitionFolder &operator=(const CompetitionFolder &) = delete;

    QString path() const { return m_path; }
    QString archive() const { return m_archive; }
    // A file name inside the temporary folder, beside the databases.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    void add(const QString &table, const std::map<QString, QVariant> &values) const
    {
        AddRow(m_path, table, values);
    }

private:
    static void create(const QString &folder, const QList<TableDef> &defs)
    {
        Database &d = Database::open(folder, true);
        for (const TableDef &def : defs)
            d.createTable(def, 0);
    }

    QTemporaryDir m_dir;
    QString m_path, m_archive;
};
