#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QPushButton;
class TRptDocument;

// The two dialogs that write the open competition into a file for another
// program: the participant exchange file ("Wettkampf exportieren") and the
// archive exchange files ("Wettkampf-Daten ins Archiv exportieren"). Both keep
// the last format and file names in the layout file of their help context and
// ask for them with the interface-file dialog; the files are written by the
// headless writers. A failing export says so; the dialog stays open.
class TExchangeExportForm : public QDialog
{
    Q_OBJECT
public:
    ~TExchangeExportForm() override;

    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbrechen = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    // False (after the message) when another program holds the tables.
    bool TryOpenExportTables();
    // Asks for the file; false when the user cancelled.
    bool ChooseFile();
    // Writes the chosen file with a progress box; false after the error message.
    bool WriteExportFile();
    void btn_OKClick();

    TRptDocument &ExportReport() { return *m_report; }

protected:
    TExchangeExportForm(QWidget *owner, int helpContext, const QString &caption);
    // Builds the body and the buttons below the given widgets.
    void finishLayout(const QList<QWidget *> &body);
    virtual QString progressLabel() const = 0;
    // The number of lines written, -1 with error set.
    virtual int writeFile(const QString &fileName, QString *error,
                          const std::function<void(int, int)> &progress) = 0;

private:
    int m_helpContext;
    std::unique_ptr<TRptDocument> m_report;
};

class TPXWKExportForm : public TExchangeExportForm
{
    Q_OBJECT
public:
    explicit TPXWKExportForm(QWidget *owner);
    static constexpr int HelpContext = 1115;

protected:
    QString progressLabel() const override;
    int writeFile(const QString &fileName, QString *error, const std::function<void(int, int)> &progress) override;
};

class TPXArchivExportierenForm : public TExchangeExportForm
{
    Q_OBJECT
public:
    explicit TPXArchivExportierenForm(QWidget *owner);
    static constexpr int HelpContext = 1135;

    QComboBox *fld_Auswahl = nullptr;

protected:
    QString progressLabel() const override;
    int writeFile(const QString &fileName, QString *error, const std::function<void(int, int)> &progress) override;
};
