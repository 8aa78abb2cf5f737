#pragma once

#include "entries/ArchivRules.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class IMainFormUtil;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class Table;
class TDWDBAutoInc;
class TOLArchivSuchenForm;

// The archive side of an entry window: its menu "Archiv" with the archive
// options, the archive window beside it, the archive-category map, and the
// taking of a runner into the entry grid with the questions before it. The
// club and address of a taken runner are written by the participant
// table's own write (entries/ArchivRules.h), so they exist exactly when the
// participant is stored.
class TMldArchivLink : public QObject
{
    Q_OBJECT
public:
    // What the entry window lends the link.
    struct Host
    {
        QWidget *window = nullptr;           // owner of the archive window
        IMainFormUtil *mainFormUtil = nullptr;
        Table *teiln = nullptr;              // the entry grid's table
        Table *kat = nullptr;                // the competition's categories
        std::function<int(const QVariant &jgg, const QVariant &maennlich)> katByAge;
        std::function<void()> startNewRow;   // "Neu" with the window's defaults
        std::function<void()> post;          // "Speichern" with the window's checks
        std::function<void()> focusFirstField;
        std::function<void()> clubsChanged;  // clubs or addresses were written: read them again
        std::function<void(const QString &)> setStatusText;
    };

    TMldArchivLink(const Host &host, QMenuBar *menuBar, QObject *parent);
    ~TMldArchivLink() override;

    // When the entry window has opened its tables: the archive tables and
    // the category map, the menu checks, and the archive window when the
    // option asks for it. An archive that cannot be opened leaves the
    // archive commands off.
    void Open();
    // When the entry window closes: remembers whether the archive window
    // was open (unless a layout preset closes the window) and closes it.
    void Close();
    bool PresetClosing = false;
    // On-the-day entry: a taken runner goes into the entry being typed
    // without a question, with the archive category as it is and the card
    // number of this stage only (0: the ordinary entry window).
    int DirectStage = 0;

    void ShowArchiveWindow();
    // Focus to the archive window when it is open and visible (F4).
    bool FocusArchive();
    TOLArchivSuchenForm *ArchiveWindow() const;
    bool Overwrite() const { return m_overwrite; }
    Table &AssignDB() { return *m_assign; }
    bool HasPending() const { return m_pending.has_value(); }
    // The club number the row shows for a club that is copied when the row
    // is stored; -1 when none. The entry check accepts it though the
    // competition does not have that club yet.
    int PendingClubNr() const;

    // The archive window's messages.
    void WMArchiveRunner();
    void WMArchiveClosed();
    void WMArchiveLayoutReset();

    // Fills the entry row from the runner; the rest waits for the store.
    void CopyFromArchiv(Table &runner);
    // Fills the entry row from the archive runner with this card number;
    // false when the archive has none (or is not open).
    bool CopyRunnerWithCard(int card);

    void miArchivClick();
    void miAltKatClick();
    // "Verein vom Archiv": a club of the archive (copied when the
    // competition lacks it) becomes the row's club.
    void miMldClubArchivClick();

    QMenu *miArchivMenu;
    QAction *miArchiv, *miQuickMode, *miCopyCat, *miCopyClubno, *miSetRented, *miAltKat, *miFocusArchive;
    QAction *miMldClubArchiv, *tbMldClubArchiv = nullptr;

private:
    void setState(bool overwrite, const QString &text);
    void installHooks();
    Host m_host;
    QPointer<TOLArchivSuchenForm> m_window;
    std::unique_ptr<Table> m_assign, m_arKat, m_arClub, m_arAdress, m_club, m_adress;
    std::unique_ptr<Table> m_arTeiln; // the runners, for a card number; the archive window keeps its own place
    std::unique_ptr<TDWDBAutoInc> m_clubNumbers, m_adressNumbers;
    std::unique_ptr<TArchivCopy> m_copy;
    std::optional<ArchivPending> m_pending;
    bool m_overwrite = false;
    bool m_open = false;
    bool m_taking = false;
};
