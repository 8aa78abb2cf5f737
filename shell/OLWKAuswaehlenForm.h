#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TDWDBGrid;
class TDWFieldEXWKZeit;
class Table;

// "Wettkampf auswaehlen" / "Wettkampf loeschen": the competitions of the data
// root in a list; the chosen one is opened, or deleted with its card log.
class TOLWKAuswaehlenForm : public QDialog
{
    Q_OBJECT
public:
    TOLWKAuswaehlenForm(QWidget *owner, bool choose);
    ~TOLWKAuswaehlenForm() override;

    static constexpr int HelpContextChoose = 1010;
    static constexpr int HelpContextDelete = 1100;

    Table *WKListDB = nullptr;
    TDWDBGrid *grid = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;
    // Says that there is no competition yet and how to make one.
    QLabel *lbl_Leer = nullptr;
    static QString NoCompetitionText();

    void FillList();
    bool CheckChoice();
    void btn_OKClick();

    bool isChoose() const { return m_choose; }
    int chosenNumber() const { return m_chosen; }
    // Moves the list to the competition of that number; false when it has none.
    bool selectNumber(int number);

private:
    bool m_choose;
    std::int16_t m_chosen = 0;
    TDWFieldEXWKZeit *m_nullzeit = nullptr;
};
