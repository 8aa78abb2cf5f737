#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class Table;
struct TableDef;
class TBerAuswFrame;
struct TDWColumn;

// The part the range dialogs of the list windows (results, start lists)
// have in common: the competition's categories, clubs, participants and
// courses, each in a range frame whose rows start all chosen; the category
// types that choose categories again; the frames' counts brought up to date
// each time the dialog shows; the numbers of the chosen rows. A dialog adds
// its own frames (nations, start channels), panels and checks around it.
//
// The reserve category and its participants are never offered.
class TBereichGruppenForm : public QDialog
{
    Q_OBJECT
public:
    ~TBereichGruppenForm() override;

    void SetEtappe(int stage);
    // The category types choose the categories again.
    void rb_KatTypClick();
    void SelectKatByTyp();

    // Set by the window before each showing: how the participant grid
    // writes names.
    int NameLayout = 0;

    Table *KatDB, *ClubDB, *TeilnDB, *SubTeilnDB, *BahnenDB;
    TBerAuswFrame *fr_Kat = nullptr, *fr_Club = nullptr, *fr_Teiln = nullptr, *fr_Bahnen = nullptr;
    QRadioButton *rb_KatTyp1 = nullptr, *rb_KatTyp2 = nullptr;
    QComboBox *fld_KatTyp1 = nullptr, *fld_KatTyp2 = nullptr;
    QPushButton *btn_OK = nullptr, *btn_Abbrechen = nullptr, *btn_Hilfe = nullptr;

protected:
    TBereichGruppenForm(QWidget *owner, const char *objectName, int stage);

    // A table of the competition, or one in memory, closed with the dialog.
    Table *newTable(const char *objectName, const QString &table);
    Table *newMemoryTable(const char *objectName, const TableDef &def);
    // Opens every table, then shows the participants' club (from
    // clubNames) and category by name and their numbers without a zero;
    // `more` binds what the dialog adds. A failure shows the error and
    // leaves the grids empty.
    void openTables(Table *clubNames, const std::function<void()> &more = {});

    // The group "category type" with both types and their boxes; picking
    // a type or an entry chooses the categories again.
    QGroupBox *makeKatTypGroup(QWidget *parent);
    // The frames of the categories, clubs and courses bound to their tables
    // (the club number column `clubNrWidth` wide).
    void bindGroupFrames(int clubNrWidth);
    // The participant frame: its columns and sort orders; the column
    // `nameColumn` shows the whole name in NameLayout.
    void bindTeilnFrame(const QList<TDWColumn> &columns, const QStringList &captions, const QStringList &indexes,
                        int nameColumn);
    static void bindFrame(TBerAuswFrame *frame, Table *table, const QList<TDWColumn> &columns,
                          const QStringList &captions, const QStringList &indexes);
    // A frame and its table that the dialog adds to the common ones.
    void addFrame(TBerAuswFrame *frame, Table *table);

    // The category types offered ("Alle" first), every row of every frame
    // chosen in the table's natural order.
    void chooseAllRows();
    // The tables read again and the counts brought up to date (on showing).
    void refreshFrames();
    // The panels of which one shows at a time.
    void showPanel(QWidget *panel);
    QList<QWidget *> m_panels;

    // The field of the chosen rows of a frame, in the grid's order. The
    // table keeps its record (the first, when that one has gone meanwhile).
    QList<int> chosenNumbers(TBerAuswFrame *frame, Table &table, const QString &field) const;

    int m_stage = 1;
    QString m_stageDigit = QStringLiteral("1");
    bool m_creating = true;

private:
    QList<Table *> m_tables;
    QList<std::pair<TBerAuswFrame *, Table *>> m_frames;
};
