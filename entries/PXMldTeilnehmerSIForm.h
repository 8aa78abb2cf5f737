#pragma once

#include "entries/PXMldTeilnehmerForm.h"

class TSIStation;
class TSIV3LeseTreiber;

// The participant entries with a SportIdent station attached: a card put
// into the station writes its number into the current participant's row.
// A row that was only shown is stored at once (with every check of the
// entries) and the grid moves to the next row, so consecutive cards fill
// consecutive rows; a row being typed only takes the number. Every card
// read is applied, in the order read.
class TPXMldTeilnehmerSIForm : public TPXMldTeilnehmerForm
{
    Q_OBJECT
public:
    TPXMldTeilnehmerSIForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXMldTeilnehmerSIForm() override;

    TSIV3LeseTreiber *Treiber;
    qint32 LastCardNumber = 0;

    void miSIRestartClick();
    void miSICommCfgClick();
    void WMSIData();
    virtual void ApplySICardNo(qint32 cardNumber);

protected:
    Table *SITeilnDB;
    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;

private:
    TSIStation *Station;
};
