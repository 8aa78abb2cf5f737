#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TDWEdit;
class TDWIntegerEdit;
class TDWWKZeitEdit;

// "Neuen Wettkampf anlegen" / "Wettkampf-Einstellungen bearbeiten": number,
// name, zero date and zero time, timing and chip system of a new competition
// or of the open one. A new competition gets the next free number, is
// created from the templates and opened; a SportIdent competition whose card
// settings were never confirmed goes on to the SportIdent settings.
class TPXWKBearbeitenForm : public QDialog
{
    Q_OBJECT
public:
    TPXWKBearbeitenForm(QWidget *owner, bool isNew);

    static constexpr int HelpContextNew = 1090;
    static constexpr int HelpContextEdit = 1030;

    TDWIntegerEdit *fld_WKNr = nullptr;
    TDWEdit *fld_Bez = nullptr;
    TDWEdit *fld_NzD1 = nullptr;
    TDWWKZeitEdit *fld_NZ1 = nullptr;
    QComboBox *fld_ZeitSystem = nullptr;
    QComboBox *fld_ChipSystem = nullptr;
    QLabel *lbl_Hinweis = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    virtual void ShowValues();
    virtual void InitControls();
    virtual bool CheckInput();
    void btn_OKClick();

    bool isNew() const { return m_new; }
    int helpContext() const { return m_new ? HelpContextNew : HelpContextEdit; }

    // Lets a test answer the SportIdent settings that follow a new SportIdent
    // competition; by default they are shown modally.
    static inline void (*ShowSICfgForm)(QDialog &form) = nullptr;

private:
    bool m_new;
};
