#pragma once

#include "core/WKZeit.h"
#include "finish/ZielProt.h"

#include <QAbstractTableModel>
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The participants of the choice as the dialog's grid shows them: the mark,
// start number, start, finish, name, club, category and card.
class TZielProtModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TZielProtModel(TZielProtList &list, QObject *parent);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // The list changed as a whole.
    void Reset();

    int NameLayout = 0;
    int TimeFormat = MMMSS;
    bool ClockMode = false;
    TWKZeit ZeroTime = 0;

signals:
    void SelectionChanged();

private:
    QString timeText(TWKZeit t) const;
    TZielProtList &m_list;
};

// "Bericht auswählen": the participants of the stage (vacant places left
// out) with start and finish; the office chooses those a finish report or a
// label run is made for. Every show renews the times and cards of the rows
// and chooses them all; "Aktualisieren" reads the participants anew. The
// caller walks List() in its order and takes the rows that are selected.
class TBereichPXZielProtForm : public QDialog
{
    Q_OBJECT
public:
    // The dialog of the stage with its list filled.
    static TBereichPXZielProtForm *CreateForEtappe(QWidget *owner, int stage);
    // Another stage; the list is read for it at the next "Aktualisieren".
    void SetEtappe(int stage);

    // Set by the caller before the dialog is shown.
    int NameLayout = 0;
    int TimeFormat = MMMSS;
    bool ClockMode = false;
    TWKZeit ZeroTime = 0;

    TZielProtList &List() { return m_list; }
    const TZielProtList &List() const { return m_list; }
    // The number of chosen rows; none: "Kein Teilnehmer ausgewählt" and the silent abort.
    int CheckSelection();

    void UpdateList();
    void btn_RefreshClick();
    void btn_OKClick();
    void btn_AllesClick();
    void fld_AuswIndexChange();
    void UpdateCount();

    QTableView *fld_Ausw;
    QPushButton *btn_Alles;
    QComboBox *fld_AuswIndex;
    QLabel *fld_Anz;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe, *btn_Refresh;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TBereichPXZielProtForm(QWidget *owner, int stage);
    void applyFormat();
    TZielProtList m_list;
    TZielProtModel *m_model;
    bool m_initialising = true;
};
