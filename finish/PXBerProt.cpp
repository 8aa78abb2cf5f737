/*
 * Builds the finish-report selection dialog and the table model behind its grid. TZielProtModel
 * reads the rows of the dialog's TZielProtList through a reference, so it holds no rows of its
 * own; it writes back only the mark column and then emits SelectionChanged, which refreshes the
 * "chosen/total" counter. The dialog fills the list in its constructor and renews it on every
 * show. After each fill, sort or mass marking it resets the whole model, because these change the
 * rows as a whole. The caller's display format fields are copied into the model before each fill.
 */
#include "finish/PXBerProt.h"

#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "platform/SilentAbort.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The order of these columns sets the column indexes of the model, the header titles and the width
// table; Columns is their count.
enum Column { Mark, StartNr, Start, Ziel, Name, Verein, Kategorie, ChipNr, Columns };

// RAII guard: the busy cursor stays up for the scope, and the destructor restores it even when a
// fill throws.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------------------
// The grid's model

TZielProtModel::TZielProtModel(TZielProtList &list, QObject *parent) : QAbstractTableModel(parent), m_list(list) {}

int TZielProtModel::rowCount(const QModelIndex &parent) const
{
    // The grid is flat. Only the invalid root index has children, one per list row.
    return parent.isValid() ? 0 : int(m_list.Rows().size());
}

int TZielProtModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Columns; }

QString TZielProtModel::timeText(TWKZeit t) const
{
    if (!IsWKZeit(t))
        return QString();
    return WKZeitToClockOrStr(t, TimeFormat, ClockMode, ZeroTime);
}

QVariant TZielProtModel::data(const QModelIndex &index, int role) const
{
    // The row bound is checked because the view can ask for an index after the list shrank but
    // before the model reset.
    if (!index.isValid() || index.row() >= m_list.Rows().size())
        return {};
    const TZielProtRow &r = m_list.Rows()[index.row()];
    // The check state is reported only for the mark column; every other column shows no box.
    if (role == Qt::CheckStateRole && index.column() == Mark)
        return r.Selected ? Qt::Checked : Qt::Unchecked;
    // Name, club and category are left-aligned, and numbers and times are right-aligned.
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == Name || index.column() == Verein || index.column() == Kategorie
                        ? Qt::AlignLeft
                        : Qt::AlignRight)
                   | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const auto number = [](qint64 n, int digits) {
        // Zero and negative numbers show empty. The padding is trimmed again by the callers, so
        // e.g. start number 42 becomes "   42" and then "42".
        return n <= 0 ? QString() : QString::number(n).rightJustified(digits, QLatin1Char(' '));
    };
    switch (index.column()) {
    case StartNr: return number(r.StartNr, 5).trimmed();
    case Start: return timeText(r.Start);
    case Ziel: return timeText(r.Ziel);
    case Name: return PersonName(r.Name, r.Vorname, NameLayout);
    case Verein: return m_list.ClubText(r.ClubNr);
    case Kategorie: return m_list.KatKurz(r.KatNr);
    case ChipNr: return number(r.SIKartenNr, 8).trimmed();
    default: return {};
    }
}

QVariant TZielProtModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // One title per Column value in the same order. The mark column's title is empty.
    static const char *const titles[] = {"", "Stnr", "Start", "Ziel", "Name", "Verein", "Kategorie", "Chip-Nr"};
    return section >= 0 && section < Columns ? QString::fromUtf8(titles[section]) : QString();
}

Qt::ItemFlags TZielProtModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Mark)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TZielProtModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only a check-state change on the mark column of an existing row is accepted; all other edits
    // are refused with false.
    if (role != Qt::CheckStateRole || index.column() != Mark || index.row() >= m_list.Rows().size())
        return false;
    m_list.Rows()[index.row()].Selected = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // The dialog connects this signal to UpdateCount, so the counter follows each single mark.
    emit SelectionChanged();
    return true;
}

// Nothing is changed here; the empty begin/end pair only makes the views read all rows and columns
// again after the list changed beneath them.
void TZielProtModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------
// The dialog

TBereichPXZielProtForm *TBereichPXZielProtForm::CreateForEtappe(QWidget *owner, int stage)
{
    return new TBereichPXZielProtForm(owner, stage);
}

// The list is bound to the competition database and the given stage; the model below keeps a
// reference to this member.
TBereichPXZielProtForm::TBereichPXZielProtForm(QWidget *owner, int stage)
    : QDialog(owner), m_list(WKDaten().WKDatabase(), stage)
{
    setObjectName(QStringLiteral("TBereichPXZielProtForm"));
    setProperty("HelpContext", 10110);
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    m_model = new TZielProtModel(m_list, this);
    fld_Ausw = new QTableView(this);
    fld_Ausw->setObjectName(QStringLiteral("fld_Ausw"));
    fld_Ausw->setModel(m_model);
    fld_Ausw->setSelectionBehavior(QAbstractItemView::SelectRows);
    fld_Ausw->setSelectionMode(QAbstractItemView::SingleSelection);
    fld_Ausw->verticalHeader()->setDefaultSectionSize(fld_Ausw->fontMetrics().height() + 4);
    fld_Ausw->verticalHeader()->hide();
    const int digit = fld_Ausw->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The mark column is in pixels and the others in digit widths, e.g. with a 7-pixel digit the
    // name column is 28*7 = 196 pixels.
    const int widths[] = {24, 7, 10, 10, 28, 26, 12, 10};
    int total = 0;
    for (int c = 0; c < Columns; ++c) {
        fld_Ausw->setColumnWidth(c, c == Mark ? widths[c] : widths[c] * digit);
        total += fld_Ausw->columnWidth(c);
    }
    // Every column whole beside the scroll bar.
    fld_Ausw->setMinimumSize(total + fld_Ausw->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8, 320);
    layout->addWidget(fld_Ausw, 1);
    // The space bar on a row changes its mark, as a click on the mark does.
    connect(fld_Ausw, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double-click anywhere in the row turns the row's mark over through setData, so the
        // counter updates as it does for a click on the box.
        const QModelIndex mark = m_model->index(index.row(), Mark);
        m_model->setData(mark, m_list.Rows()[index.row()].Selected ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    });
    connect(m_model, &TZielProtModel::SelectionChanged, this, &TBereichPXZielProtForm::UpdateCount);

    auto *row = new QHBoxLayout;
    btn_Alles = new QPushButton(QStringLiteral("A&lles markieren/löschen"), this);
    btn_Alles->setObjectName(QStringLiteral("btn_Alles"));
    auto *orderLabel = new QLabel(QStringLiteral("&Sortierung"), this);
    fld_AuswIndex = new QComboBox(this);
    fld_AuswIndex->setObjectName(QStringLiteral("fld_AuswIndex"));
    fld_AuswIndex->setToolTip(QStringLiteral("Sortierreihenfolge für den Bericht"));
    fld_AuswIndex->addItems(ZielProtOrderNames());
    orderLabel->setBuddy(fld_AuswIndex);
    fld_Anz = new QLabel(this);
    fld_Anz->setObjectName(QStringLiteral("fld_Anz"));
    fld_Anz->setFrameShape(QFrame::Panel);
    fld_Anz->setFrameShadow(QFrame::Sunken);
    fld_Anz->setMinimumWidth(90);
    fld_Anz->setAlignment(Qt::AlignCenter);
    row->addWidget(btn_Alles);
    row->addWidget(orderLabel);
    row->addWidget(fld_AuswIndex, 1);
    row->addWidget(fld_Anz);
    layout->addLayout(row);

    // Creates btn_OK, btn_Abbrechen and btn_Hilfe through the reference parameters and returns
    // their row.
    QHBoxLayout *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe);
    btn_Refresh = new QPushButton(QStringLiteral("Ak&tualisieren"), this);
    btn_Refresh->setObjectName(QStringLiteral("btn_Refresh"));
    buttons->insertWidget(0, btn_Refresh);
    layout->addLayout(buttons);
    btn_OK->setText(QStringLiteral("&OK"));
    btn_Abbrechen->setText(QStringLiteral("A&bbrechen"));
    btn_Hilfe->setText(QStringLiteral("&Hilfe"));

    connect(btn_Alles, &QPushButton::clicked, this, &TBereichPXZielProtForm::btn_AllesClick);
    connect(fld_AuswIndex, &QComboBox::activated, this, &TBereichPXZielProtForm::fld_AuswIndexChange);
    // btn_OKClick relies on CheckSelection calling Abort() to stop before accept(); the EndOnAbort
    // wrapper is where that abort ends the click.
    connect(btn_Refresh, &QPushButton::clicked, this, EndOnAbort([this] { btn_RefreshClick(); }));
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);
    CenterForm(this);
    try {
        btn_RefreshClick();
    } catch (const std::exception &e) {
        // The tables could not be read: the dialog shows an empty list and
        // "Aktualisieren" tries again.
        ShowError(QString::fromUtf8(e.what()));
    }
    // From here on UpdateList also sets the order box from the list.
    m_initialising = false;
}

void TBereichPXZielProtForm::SetEtappe(int stage) { m_list.SetStage(stage); }

// Copies the caller's format fields into the model so that the next fill shows the names and times
// in them.
void TBereichPXZielProtForm::applyFormat()
{
    m_model->NameLayout = NameLayout;
    m_model->TimeFormat = TimeFormat;
    m_model->ClockMode = ClockMode;
    m_model->ZeroTime = ZeroTime;
}

void TBereichPXZielProtForm::UpdateCount()
{
    // Shows chosen rows over all rows, e.g. "3/12".
    fld_Anz->setText(QStringLiteral("%1/%2").arg(m_list.SelectedCount()).arg(m_list.Rows().size()));
}

void TBereichPXZielProtForm::UpdateList()
{
    applyFormat();
    WaitCursor wait;
    m_list.UpdateList();
    if (!m_initialising)
        fld_AuswIndex->setCurrentIndex(m_list.Order());
    m_model->Reset();
    UpdateCount();
}

void TBereichPXZielProtForm::btn_RefreshClick()
{
    applyFormat();
    WaitCursor wait;
    // Fill reads the participants anew, while UpdateList only renews the rows already there.
    m_list.Fill();
    fld_AuswIndex->setCurrentIndex(m_list.Order());
    m_model->Reset();
    // The cursor is put on the first row only when there is one.
    if (m_model->rowCount() > 0)
        fld_Ausw->setCurrentIndex(m_model->index(0, StartNr));
    UpdateCount();
}

void TBereichPXZielProtForm::btn_AllesClick()
{
    // Marks all rows unless all are marked already, which clears them: 3 of 5 marked → all 5; 5 of
    // 5 → none. An empty list counts as fully marked and is cleared.
    m_list.SelectAll(m_list.SelectedCount() != m_list.Rows().size());
    m_model->Reset();
    UpdateCount();
}

void TBereichPXZielProtForm::fld_AuswIndexChange()
{
    // The box's index is passed as the sort order, so the entries from ZielProtOrderNames must
    // keep the order the list expects.
    m_list.Sort(fld_AuswIndex->currentIndex());
    m_model->Reset();
    UpdateCount();
}

int TBereichPXZielProtForm::CheckSelection()
{
    const int n = m_list.SelectedCount();
    // With no row chosen, the error is shown and Abort() is called; otherwise the count is
    // returned.
    if (n == 0) {
        ShowError(MLTranslate(QStringLiteral("Kein Teilnehmer ausgewählt")));
        Abort();
    }
    return n;
}

void TBereichPXZielProtForm::btn_OKClick()
{
    btn_OK->setFocus();
    CheckSelection();
    accept();
}

// The base show runs first, then the rows are renewed, so every showing brings current times.
void TBereichPXZielProtForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateList();
}
