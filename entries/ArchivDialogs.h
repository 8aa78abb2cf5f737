#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QPushButton;
class Table;
class TDWDBGrid;
class TDWDBAutoInc;

// "Alternative Kategorien": into which competition category a runner of
// each archive category goes. The dialog edits its own copy of the caller's
// map; OK resolves the typed short names (letter case ignored, unknown ones
// cleared), writes the map into WK.CFG [AltClasses] and copies it back over
// the caller's map. "Abbrechen" changes nothing.
class TPXMldAltKatForm : public QDialog
{
    Q_OBJECT
public:
    TPXMldAltKatForm(QWidget *owner, Table &map);
    ~TPXMldAltKatForm() override;

    void btn_OKClick();
    Table &MapDB() { return *m_map; }

    TDWDBGrid *AssignGrid;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Table &m_callerMap;
    std::unique_ptr<Table> m_map, m_kat;
};

// "Neuen Verein aus dem Archiv einfügen": choose a club of the archive; OK
// copies it with its addresses into the competition, or finds it there.
// Works on clones of the caller's four tables, numbering new clubs and
// addresses itself.
class TOLMldDirClubArchivForm : public QDialog
{
    Q_OBJECT
public:
    TOLMldDirClubArchivForm(QWidget *owner, Table &club, Table &adress, Table &arClub, Table &arAdress);
    ~TOLMldDirClubArchivForm() override;

    bool TablesOpen() const { return m_open; }
    // The competition club number after OK; -1 before.
    int ClubNr() const { return m_clubNr; }
    void btn_OKClick();

    QComboBox *fld_Club;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

protected:
    void done(int result) override;

private:
    std::unique_ptr<Table> m_club, m_adress, m_arClub, m_arAdress;
    std::unique_ptr<TDWDBAutoInc> m_clubNumbers, m_adressNumbers;
    bool m_open = false;
    int m_clubNr = -1;
};

// Runs the club dialog (owner: the main window) on clones of the four
// tables: the competition ClubNr of the copied or already present club
// after OK, -1 after "Abbrechen" or any failure.
int InsertClubFromArchiv(Table &club, Table &adress, Table &arClub, Table &arAdress, QWidget *owner = nullptr);
