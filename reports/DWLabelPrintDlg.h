#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TLabelLayout;
class TLayoutDefDialog;

// "width x height mm" of a part of the sheet measured in printer pixels.
QString LabelSizeText(const TLabelLayout &layout, int widthPx, int heightPx);
// The name of the printer labels print on, translated ("PDF" for a file printer).
QString LabelPrinterName();

// "Etiketten drucken": the choice of a label layout from the program's
// "Layout" folder, with its printer, format and sizes; "Aendern" edits the
// sheet settings. After OK, LayoutFile names the chosen layout, which has
// been written back to its file.
class TDWLabelPrintDialog : public QDialog
{
    Q_OBJECT
public:
    TDWLabelPrintDialog(QWidget *owner, const QString &layoutFile);
    ~TDWLabelPrintDialog() override;

    static constexpr int HelpContext = 10200;

    // For windows that only choose the layout: "OK" in place of "Drucken".
    void SetupMode();

    void FillList();
    void ListClick();
    void ShowInfo();
    void btn_AendernClick();
    void btn_OKClick();
    void reject() override; // modal result 2

    QString LayoutFile;
    TLabelLayout &Layout() { return *m_layout; }
    // Runs the settings dialog; tests answer it in place of the user.
    std::function<int(TLayoutDefDialog &)> ExecDefDialog;

    QListWidget *lst_Layouts;
    QGroupBox *grp_Einstellungen;
    QLabel *fld_Datei;
    QLabel *fld_Drucker;
    QLabel *fld_Format;
    QLabel *fld_Blatt;
    QLabel *fld_Etikett;
    QToolButton *btn_Aendern;
    QPushButton *btn_Drucken;
    QPushButton *btn_OK;
    QPushButton *btn_Abbrechen;
    QPushButton *btn_Hilfe;

private:
    void SelectRow(int row);
    std::unique_ptr<TLabelLayout> m_layout;
};
