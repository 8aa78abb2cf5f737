#pragma once

#include "finish/LiveListForm.h"
#include "finish/PrewarnList.h"

class QComboBox;

// "Ankündigung": everybody timed within the last minutes (the watch time) at
// a timing point with the chosen code, ordered by the time there, so the
// speaker announces them before they reach the finish. A timer runs a pass
// every few seconds (UpdateInterval): the TeilnZeit records holding the code
// are read again only when the database changed (TPrewarnReader, one short
// read transaction); rows older than the watch time leave, new arrivals and
// corrected times are highlighted cyan. The window only reads the
// competition, and a pass processes no events in its middle, so choosing
// another point never empties the list under a running pass.
class TPXZielPrewarnForm : public TLiveListFormOf<TPrewarnRow, TPrewarnReader, TPrewarnSource>
{
    Q_OBJECT
public:
    TPXZielPrewarnForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielPrewarnForm() override;

    void fld_PostenClick();
    void miSetWatchTimeClick();

    enum Column
    {
        ColSel,
        ColStartNr,
        ColText1,
        ColName,
        ColKat,
        ColClub,
        ColUhrzeit,
        ColZeit,
        ColBez,
        ColText2,
        ColText3,
        ColNum1,
        ColNum2,
        ColNum3,
        ColumnCount,
    };

protected:
    int Control = -1;   // code of the chosen point
    int WatchTime = 30; // minutes
    mutable QHash<int, QString> m_katTexts;

    QComboBox *fld_Posten;
    QAction *miSetWatchTime;

    void InitForm() override;
    void RefreshData() override;

    // Reads the settings and fills the point choice; false when no course has a point.
    bool LoadPrewarnSettings();
    // The list emptied and filled by one pass without highlights.
    void Rebuild();

    QString CaptionChoice() const override;
    void StoreListSettings() override;
    void StoreUpdateInterval() override { StoreListSettings(); }
    void ReadSource() override;
    void Pass(TWKZeit now, bool highlight) override;
    bool RowListed(size_t at) const override;
    QString CellText(const TPrewarnRow &row, int column) const override;
    bool RowHighlighted(size_t at, int column) const override;
};
