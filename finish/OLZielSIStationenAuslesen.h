#pragma once

#include "finish/StationCards.h"

#include "devices/SIV3Driv.h"
#include "shell/ChildFormAllg.h"

#include <QSet>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDriverView;
class TStationMemoryRead;

// Reads the cards a readout station keeps in its memory (after a failed
// readout, or when a station comes back to the office) and hands them to
// the window that opened it, which enters them: the station's identity and
// setting, the stored cards listed with start and card number, the faulty
// ones counted in the status bar. The dialog has its own station driver on
// the port of the card readout, open only while it reads or switches the
// station off. The read runs through the driver's signals (TStationMemoryRead).
class TOLZielSIStationenAuslesenForm : public TChildFormAllg
{
    Q_OBJECT
public:
    // windowMode 5: stored cards. cardsOwner enters the cards on "Speichern";
    // without one "Speichern" has nobody to hand them to.
    TOLZielSIStationenAuslesenForm(QWidget *owner, TStationCardsOwner *cardsOwner, quint8 windowMode,
                                   IMainFormUtil *mainFormUtil = nullptr);
    ~TOLZielSIStationenAuslesenForm() override;

    // Makes the dialog, runs its creation sequence and shows it application
    // modal without an event loop of its own; it deletes itself when closed
    // (connect to destroyed to start the caller's own station again).
    static TOLZielSIStationenAuslesenForm *Open(QWidget *owner, TStationCardsOwner *cardsOwner,
                                                quint8 windowMode = 5, IMainFormUtil *mainFormUtil = nullptr);

    void btn_PostenLesenClick();
    void btn_OCTurnOffClick();
    void btn_SaveToDBClick();
    void miCommCfgClick();
    void fld_MSModeClick();

    // The station and the cards of the last read, as the owner receives them.
    TStationCards StationCards() const;
    // False between a read and its save.
    bool Saved() const { return m_saved; }
    // True while the owner enters the cards.
    bool Saving() const { return m_saving; }
    // A read, a switch-off or a save runs.
    bool Busy() const;

protected:
    void CreateSequence() override;
    void InitWindowBounds() override;
    void UpdateActions() override;
    void CloseTables() override;
    void closeEvent(QCloseEvent *event) override;

    quint8 m_windowMode;
    QChar m_commMode = QChar('S');
    bool m_cardStation = false;
    int m_faultyCards = 0;
    QSet<int> m_allowedModes;
    TPostenDaten m_stationData;

    TSIV3Treiber *m_treiber;
    TStationMemoryRead *m_reader;

    QPushButton *btn_PostenLesen, *btn_OCTurnOff, *btn_SaveToDB;
    QComboBox *fld_MSMode;
    QWidget *LEDPanel;
    QGroupBox *GroupBox1, *GroupBox2;
    QLineEdit *fld_IstFunction, *fld_IstCodeNr, *fld_IstMode, *fld_IstSCTraining, *fld_IstBoardNumber,
        *fld_IstSoftVersion, *fld_IstProdDate, *fld_IstMCNumber, *fld_IstBMS, *fld_IstBoardVersion;
    QCheckBox *fld_IstRTClock, *fld_IstRFModule, *fld_IstExtTimer;
    QLineEdit *fld_StempelAnz, *fld_StempelMax, *fld_Inhalt;
    QListWidget *fld_Stempel;
    QAction *miCommCfg, *tbCommCfg;

private:
    void showStation(const TPostenDaten &station);
    void readFinished(int outcome);
    void readFailed();
    void switchedOff();
    void setBusy(bool busy);
    void restoreCursor();
    bool mayDiscardRead();
    void StatusBarDrawPanel();

    TStationCardsOwner *m_cardsOwner;
    // The cards of the last read, taken out of the driver.
    QList<TControlCard> m_cards;
    TDriverView *m_view = nullptr;
    bool m_saved = true;
    bool m_saving = false;
    bool m_cursor = false;
};
