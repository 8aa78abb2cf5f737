/*
 * Lists the competitions of the data root in a grid and either opens or deletes the selected one,
 * depending on the choose flag given to the constructor. FillList fills an in-memory table from
 * the data and places the cursor on the open competition. CheckChoice reads the number of the
 * current row into m_chosen, and btn_OKClick acts on it. Opening sets the configured number first
 * and puts the old one back when OpenWK fails. Deleting removes the card log and the competition
 * folder, and resets the settings when the deleted competition was the open one.
 */
#include "shell/OLWKAuswaehlenForm.h"

#include "core/AppCfg.h"
#include "controls/DWDBGrid.h"
#include "controls/DWFieldEX.h"
#include "controls/MLFormTranslator.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/StartOpening.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "controls/WindowUtil.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "controls/DialogHelp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The zero date as the short date, empty when the competition has none.
class ZeroDateEX : public TDWFieldEX
{
public:
    using TDWFieldEX::TDWFieldEX;
    QString GetText(const QVariant &value, bool) const override
    {
        // A QDateTime value is first turned into a day count; any other value is taken as a day
        // number already. The second parameter is ignored.
        const double days = value.typeId() == QMetaType::QDateTime ? DateToDays(value.toDate()) : value.toDouble();
        return DaysToShortStr(days);
    }
};

} // namespace

TOLWKAuswaehlenForm::TOLWKAuswaehlenForm(QWidget *owner, bool choose) : QDialog(owner), m_choose(choose)
{
    setObjectName(QStringLiteral("OLWKAuswaehlenForm"));
    setWindowTitle(choose ? QStringLiteral("Wettkampf auswaehlen") : QStringLiteral("Wettkampf loeschen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setProperty("HelpContext", choose ? HelpContextChoose : HelpContextDelete);

    WKListDB = new Table(this);
    WKListDB->setMemoryTable(TUrWKDaten::WKListDef());
    WKListDB->open();
    (new ZeroDateEX(this))->SetField(&WKListDB->fieldByName(QStringLiteral("NzDatum")));
    m_nullzeit = new TDWFieldEXWKZeit(this);
    m_nullzeit->SetWKZeitTyp(SSMMSS);
    m_nullzeit->ZeroTime = 0;
    m_nullzeit->Absolute = true;
    m_nullzeit->SetField(&WKListDB->fieldByName(QStringLiteral("Nullzeit")));

    grid = new TDWDBGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->SetDataSet(WKListDB);
    QList<TDWColumn> columns;
    columns.append({QStringLiteral("WKNr"), QStringLiteral("Nr"), 40, true, true, {}});
    columns.append({QStringLiteral("Bez"), QStringLiteral("Bezeichnung"), 300, true, true, {}});
    columns.append({QStringLiteral("NzDatum"), QStringLiteral("Datum"), 90, true, true, {}});
    columns.append({QStringLiteral("Nullzeit"), QStringLiteral("Nullzeit"), 80, true, true, {}});
    grid->SetColumns(columns);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->setMinimumSize(560, 260);

    // Shown instead of an empty list, so a first start knows what to do.
    lbl_Leer = new QLabel(MLTranslate(NoCompetitionText()), this);
    lbl_Leer->setObjectName(QStringLiteral("lbl_Leer"));
    lbl_Leer->setWordWrap(true);
    lbl_Leer->hide();

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbruch, btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_Leer);
    layout->addWidget(grid);
    layout->addLayout(buttons);

    // One wrapped handler serves both the OK button and a double-click on the grid.
    auto run = EndOnAbort([this] { btn_OKClick(); });
    connect(btn_OK, &QPushButton::clicked, this, run);
    connect(grid, &QAbstractItemView::doubleClicked, this, run);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);
    FillList();
}

TOLWKAuswaehlenForm::~TOLWKAuswaehlenForm()
{
    // Detaches the grid from the table while both still exist, before Qt deletes the dialog's
    // children.
    grid->SetDataSet(nullptr);
}

bool TOLWKAuswaehlenForm::selectNumber(int number)
{
    return WKListDB->locate(QStringLiteral("WKNr"), number);
}

void TOLWKAuswaehlenForm::FillList()
{
    // The list starts on the open competition. If that number is not in the list, for example 0
    // when none is open, the first row is taken.
    m_chosen = WKCfg().WKNr;
    WKDaten().FillWKTable(*WKListDB, true);
    if (!selectNumber(m_chosen))
        WKListDB->first();
    // With no rows, the hint label appears above the empty grid.
    lbl_Leer->setVisible(WKListDB->isEmpty());
}

QString TOLWKAuswaehlenForm::NoCompetitionText()
{
    return QStringLiteral("Es gibt noch keinen Wettkampf. Legen Sie über \u201EWettkampf / Neu\u201C einen an.");
}

bool TOLWKAuswaehlenForm::CheckChoice()
{
    // An empty list fails in both modes; choose mode repeats the hint on how to create a
    // competition.
    if (WKListDB->isEmpty()) {
        ShowError(m_choose ? NoCompetitionText() : QStringLiteral("Kein Wettkampf ausgewählt"));
        return false;
    }
    // The number is read from the current row and narrowed to std::int16_t, the type of cfg.WKNr.
    m_chosen = std::int16_t(WKListDB->fieldByName(QStringLiteral("WKNr")).asInteger());
    // Opening needs no confirmation; deleting asks first, with No as the default.
    if (m_choose)
        return true;
    return AskYesNoDefaultNo(QStringLiteral("Wettkampf loeschen"), QStringLiteral("Der gewaehlte Wettkampf wird geloescht."));
}

namespace {

// Why the competition chosen cannot be opened now: its data do not answer.
QString DataAwayText(const TPXWKDaten &data)
{
    const QString server = data.appCfg().Servername.trimmed();
    QString why;
    // For folder-based data the missing folder is named. For client-server data the server's own
    // refusal text is tried first, then a slow server, and only then no answer.
    if (!data.IsClientServer())
        why = MLTranslate(QStringLiteral("Der Netzwerk-Ordner %1 wurde nicht gefunden."))
                  .arg(QDir::toNativeSeparators(data.DataRoot()));
    else if (const QString refused = ServerSessionRefusedWords(server); !refused.isEmpty())
        why = refused;
    else if (ServerSlow(data))
        why = MLTranslate(QStringLiteral("Der Datenbank-Server %1 antwortet langsam.")).arg(server);
    else
        why = MLTranslate(QStringLiteral("Der Datenbank-Server %1 antwortet nicht.")).arg(server);
    return why + QStringLiteral("\n\n")
           + MLTranslate(QStringLiteral("Der Wettkampf kann jetzt nicht geöffnet werden; bitte später nochmals "
                                        "auswählen."));
}

} // namespace

void TOLWKAuswaehlenForm::btn_OKClick()
{
    btn_OK->setFocus();
    if (!CheckChoice())
        return;
    SetHourglass();
    TPXWKCfg &cfg = WKCfg();
    TPXWKDaten &data = WKDaten();
    if (m_choose) {
        // Choosing the competition that is already open does nothing but close the dialog.
        if (m_chosen != cfg.WKNr) {
            const std::int16_t old = cfg.WKNr;
            // OpenWK takes no number, so the configured number is set before the call and put back
            // if it fails.
            cfg.WKNr = m_chosen;
            int result = -1;
            bool away = false;
            {
                // What fails while the data do not answer is their outage,
                // not a fault of the competition: its boxes are dropped.
                TOpeningWhileAway opening(&data);
                // An exception counts as a failure because result stays -1.
                try {
                    result = data.OpenWK();
                } catch (const std::exception &) {
                }
                // DataAway is read inside the block, while the opening guard still exists.
                away = result != 0 && opening.DataAway();
            }
            // Example: OpenWK returns 0, so the competition is remembered as the last one. Any
            // other value restores the old number and shows one of the two messages.
            if (result != 0) {
                cfg.WKNr = old;
                // The cursor is restored first, so the message box does not appear under the
                // hourglass.
                RestoreCursor();
                ShowError(away ? DataAwayText(data) : QStringLiteral("Wettkampfdaten sind nicht vollstaendig"));
            } else {
                AppCfg().SetLastWK(m_chosen);
            }
        }
    } else {
        // Only the card log under this number with a second argument of 0 is removed, and only if
        // it exists.
        const QString cardLog = data.GetSILogFileName(m_chosen, 0);
        if (QFileInfo::exists(cardLog))
            QFile::remove(cardLog);
        // Only a folder of the data root named after a competition number is
        // ever deleted, whatever the settings name as data root.
        const QString folder = data.GetWKFolder(m_chosen);
        // For client-server data the competition's database name is passed as well; for folder
        // data an empty string is passed.
        if (DeleteWKFolder(data.DataRoot(), folder, data.IsClientServer() ? data.GetWKDatabaseName(m_chosen) : QString())
            != DeleteStatus::Deleted) {
            RestoreCursor();
            ShowError(QStringLiteral("Fehler beim Loeschen des Wettkampf-Ordners"));
        }
        // The settings are reset only when the deleted competition is the one open now.
        if (m_chosen == cfg.WKNr) {
            data.WKFolder.clear();
            cfg.WKNr = 0;
            cfg.SetDefaults();
            // Nothing may write the settings of the deleted competition back.
            cfg.FileName.clear();
            AppCfg().SetLastWK(0);
        }
    }
    RestoreCursor();
    accept();
}
