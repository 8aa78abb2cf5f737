#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDWEdit;
class TRptDocument;

// What the save-file dialog behind a file name field starts with.
struct OutputFileChoice
{
    QString file;      // the stored name: the dialog starts in its folder with it
    QString extension; // default extension without the dot
    QString filter;    // Qt filter text, e.g. "Textdateien (*.txt)"
};

// A filter in the stored "description|*.a;*.b" form as Qt's "description (*.a *.b)".
QString QtFileFilter(const QString &storedFilter);
// The file name check shared by the publish and interface dialogs: empty when
// the name may be written, else the error text. A name without a folder has
// no folder the program could rely on, so it counts as missing.
QString CheckOutputFileName(const QString &fileName);
// Opens the save-file dialog for a file name field and copies the chosen name into it.
void ChooseOutputFile(QWidget *owner, TDWEdit *field, const OutputFileChoice &choice);

// Lays out the publish and interface dialogs below their format group: the
// "Datei" group with the file name field, the button for the save-file dialog
// and the upload check box (object name `toWebName`), then OK, Cancel and Help.
void LayOutOutputFileDialog(QDialog *dialog, QGroupBox *format, const char *toWebName, QGroupBox *&fileGroup,
                            TDWEdit *&fileName, QToolButton *&chooseFile, QCheckBox *&toWeb, QPushButton *&ok,
                            QPushButton *&cancel, QPushButton *&help);

// "Bericht publizieren": whether the report goes out as HTML pages or a text
// file, under which name, with separate pages, and whether the written files
// are uploaded. Works on the report's own settings: on OK they are stored
// there (and with the layout, when the caller saves it); a cancelled dialog
// changes nothing.
class TPublishReportForm : public QDialog
{
    Q_OBJECT
public:
    TPublishReportForm(QWidget *owner, TRptDocument &grid);

    static constexpr int HelpContext = 10130;

    bool AsHTML() const { return m_asHTML; }
    // Shows the chosen format: the stored file name of that format replaces what was typed.
    void ShowFormat();
    OutputFileChoice FileChoice() const;
    void rb_HTMClick();
    void rb_TXTClick();
    void btn_DateinameClick();
    void btn_OKClick();

    QGroupBox *grp_Format;
    QRadioButton *rb_HTM;
    QRadioButton *rb_TXT;
    QCheckBox *fld_SeitenTrennen;
    QGroupBox *grp_Datei;
    TDWEdit *fld_Dateiname;
    QToolButton *btn_Dateiname;
    QCheckBox *fld_PublishToWeb;
    QPushButton *btn_OK;
    QPushButton *btn_Abbrechen;
    QPushButton *btn_Hilfe;

private:
    TRptDocument &m_grid;
    bool m_asHTML = true;
};
