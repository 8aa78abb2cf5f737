#pragma once

#include "entries/ArchivRules.h"
#include "shell/ChildForm.h"

class QAction;
class QLabel;
class QLineEdit;
class TDWFieldEXClub;
class TDWFieldEXKatKurz;

// The runners of the archive, shown beside an entry window that owns this
// window: the user finds a runner with the quick search or a sort order and
// hands it to the owner with Enter, a double click or "Einfügen in
// Wettkampf"; the owner copies it into the competition (entries/ArchivRules.h).
//
// The owner listens to the signals, queued as it would have been posted to:
// runnerTaken (read the runner of Runner()), archiveClosed and layoutReset.
class TOLArchivSuchenForm : public TChildForm
{
    Q_OBJECT
public:
    TOLArchivSuchenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TOLArchivSuchenForm() override;

    // Makes the window for an owner; an empty archive refuses with
    // "Das Archiv ist leer." and gives nullptr.
    static TOLArchivSuchenForm *Open(QWidget *owner, IMainFormUtil *mainFormUtil);

    // The runner table; its current record is the runner the owner takes.
    Table &Runner() const { return *ChildDB; }
    // The state panel the owner fills ("Einfügen", "Überschr." or empty).
    void SetArchivStateText(const QString &text) { SetStateText(text); }
    QString ArchivStateText() const { return StatusText(0); }
    const ArchivViewOptions &ViewOptions() const { return m_view; }

    void FocusForm() override;
    void miSuchenClick() override;
    void miInsertMldClick();
    void fld_QuickSearchChange();
    void fld_QuickSearchVornameEnter();
    void ShowViewColumnClick(int item);

signals:
    void runnerTaken();
    void archiveClosed();
    void layoutReset();

protected:
    TDWDBGrid *ChildDBGrid;
    Table *ArchivKatDB, *ArchivClubDB, *ArchivAdressDB;
    QWidget *pnl_QuickSearch;
    QLabel *lbl_QuickSearch;
    QLineEdit *fld_QuickSearch, *fld_QuickSearchVorname;
    QAction *miInsertMld, *tbinsertMld;
    QList<QAction *> miShowItems;

    void InitWindowBounds() override;
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;
    void ResetGridLayout() override;
    void UpdateActions() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindFieldExtensions();
    void indexChanged();
    void applyViewOptions();
    ArchivQuickSearch quickSearch() const;
    ArchivViewOptions m_view;
    TDWFieldEXClub *m_clubEx = nullptr;
    TDWFieldEXKatKurz *m_katEx = nullptr;
    bool m_searching = false;
};
