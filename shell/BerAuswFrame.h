#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TDWDBAuswahlGrid;
class TDWDBIndexCombobox;
class Table;

// The range selection of the report dialogs: the records to report (several
// may be chosen), a button that chooses all or none, the sort order of the
// report and the count of chosen and all records. The using dialog binds the
// grid and the sort-order box to its table and sets the grid's columns.
class TBerAuswFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TBerAuswFrame(QWidget *owner = nullptr);

    // "chosen/all"; empty while the table is closed. With resync the grid
    // first matches its choice to the table's records again.
    void UpdateCount(bool resync);
    void btn_AllesClick();
    // Chooses the records of the table that accept takes, or all of them
    // without accept; the table stands on its first record afterwards.
    void ChooseRecords(Table &table, const std::function<bool(const Table &)> &accept);
    // The categories of the type chosen in the box of category type 1 or 2;
    // the box's first entry ("Alle") chooses all.
    void ChooseCategoriesOfType(Table &kat, bool typ1, const QComboBox &choice);
    void fld_AuswIndexChange();

    QGroupBox *grp_Auswahl;
    TDWDBAuswahlGrid *fld_Ausw;
    QPushButton *btn_Alles;
    TDWDBIndexCombobox *fld_AuswIndex;
    QLabel *fld_Anz;

    // Whether every row counts as chosen.
    bool AllSelected = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool dataSetOpen() const;
};
