/*
 * Builds the name-splitting dialog and lets the user browse runners through a separate Table
 * opened with the source's settings. The arrow buttons move the record pointer, storing an edited
 * name first; OK also stores the edit before accepting. Method turns the checked radio button into
 * the split code that AskNameSplitMethod returns after the modal run. When opening fails, Opened
 * stays false and the dialog rejects itself.
 */
#include "controls/TOLNameToV10Form.h"

#include "controls/MLFormTranslator.h"
#include "core/TableHelpers.h"
#include "controls/WindowUtil.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

TOLNameToV10Form::TOLNameToV10Form(Table &source, QWidget *parent) : QDialog(parent), TeilnDB(std::make_unique<Table>())
{
    setWindowTitle(QStringLiteral("Namen der Läufer teilen"));
    auto *layout = new QVBoxLayout(this);

    auto *group = new QGroupBox(this);
    auto *groupLayout = new QVBoxLayout(group);
    auto *explanation = new QLabel(
        QStringLiteral("Im neuen Format gibt es getrennte Felder für Vorname und Nachname. Das Programm wird "
                       "versuchen, diese korrekt zu errechnen. Definieren Sie hier das Verfahren für diese Aufgabe."),
        group);
    explanation->setWordWrap(true);
    groupLayout->addWidget(explanation);
    layout->addWidget(group);

    layout->addWidget(new QLabel(QStringLiteral("Namen bisher (blättern Sie mit den Pfeilen)"), this));
    auto *nameRow = new QHBoxLayout;
    fld_Name = new QLineEdit(this);
    fld_Name->setObjectName(QStringLiteral("fld_Name"));
    nameRow->addWidget(fld_Name);
    const struct
    {
        const char *text;
        int distance;
    } buttons[] = {{"|<", -1000000}, {"<", -1}, {">", 1}, {">|", 1000000}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setAutoDefault(false);
        // A lambda can only capture a variable, hence the local copy of the distance.
        const int distance = b.distance;
        connect(button, &QPushButton::clicked, this, [this, distance] { MoveBy(distance); });
        nameRow->addWidget(button);
    }
    layout->addLayout(nameRow);

    layout->addWidget(new QLabel(QStringLiteral("Verfahren zum Teilen der Namen"), this));
    auto *choices = new QGridLayout;
    rb_SurnameFirst = new QRadioButton(QStringLiteral("Nachname Vorname"), this);
    rb_FirstNameFirst = new QRadioButton(QStringLiteral("Vorname Nachname"), this);
    rb_SurnameComma = new QRadioButton(QStringLiteral("Nachname, Vorname"), this);
    rb_NoSplit = new QRadioButton(QStringLiteral("Namen nicht teilen"), this);
    const struct
    {
        QRadioButton *button;
        const char *sample;
    } rows[] = {{rb_SurnameFirst, "Berger Anna"}, {rb_FirstNameFirst, "Anna Berger"}, {rb_SurnameComma, "Berger, Anna"},
                {rb_NoSplit, nullptr}};
    int row = 0;
    for (const auto &r : rows) {
        choices->addWidget(r.button, row, 0);
        if (r.sample) {
            auto *sample = new QLineEdit(QString::fromUtf8(r.sample), this);
            sample->setReadOnly(true);
            choices->addWidget(sample, row, 1);
        }
        ++row;
    }
    layout->addLayout(choices);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btn_OK"));
    ok->setDefault(true);
    // Storing first keeps an edit made to the current name from being lost when the dialog closes.
    connect(ok, &QPushButton::clicked, this, [this] {
        StoreEditedName();
        accept();
    });
    layout->addWidget(ok, 0, Qt::AlignRight);

    MLTranslateForm(this);
    CenterForm(this);

    try {
        CloneTableSettings(source, *TeilnDB);
        OpenTable(*TeilnDB);
        m_opened = true;
        TeilnDB->first();
        ShowCurrent();
    } catch (const std::exception &) {
        // The reject is deferred to the event loop so that it takes effect once exec runs.
        // AskNameSplitMethod does not call exec at all when Opened is false.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

TOLNameToV10Form::~TOLNameToV10Form()
{
    if (TeilnDB)
        CloseTable(*TeilnDB);
}

int TOLNameToV10Form::Method() const
{
    if (rb_FirstNameFirst->isChecked())
        return 0;
    if (rb_SurnameComma->isChecked())
        return 2;
    if (rb_NoSplit->isChecked())
        return 3;
    // Nothing checked gives 1, the same as "Nachname Vorname".
    return 1;
}

void TOLNameToV10Form::ShowCurrent()
{
    fld_Name->setText(TeilnDB->isEmpty() ? QString() : TeilnDB->value(QStringLiteral("Name")).toString());
    // Clearing the modified flag keeps a freshly shown record from counting as an edit.
    fld_Name->setModified(false);
}

// A corrected name is posted like every edit: a record changed by another
// workstation is read again and the edit tried once more.
void TOLNameToV10Form::StoreEditedName()
{
    // Nothing is stored when the table never opened, the field is unchanged or the table has no
    // records.
    if (!m_opened || !fld_Name->isModified() || TeilnDB->isEmpty())
        return;
    const QString text = fld_Name->text();
    // At most two attempts are made.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            TeilnDB->edit();
            TeilnDB->setValue(QStringLiteral("Name"), text);
            TeilnDB->post();
            fld_Name->setModified(false);
            return;
        } catch (const EngineError &e) {
            // The edit is cancelled so the table is back in browse state before the retry or the
            // error message.
            if (TeilnDB->state() != TableState::Browse)
                TeilnDB->cancel();
            // Only this engine error, and only on the first attempt, leads to a refresh and a
            // retry. Any other error, a second failure or a failed refresh shows the error and
            // calls Abort.
            if (e.code() == 8708 && attempt == 0) {
                try {
                    TeilnDB->refresh();
                    continue;
                } catch (const EngineError &refreshError) {
                    ShowDBISAMError(refreshError, TeilnDB->tableName());
                    Abort();
                }
            }
            ShowDBISAMError(e, TeilnDB->tableName());
            Abort();
        }
    }
}

void TOLNameToV10Form::MoveBy(int distance)
{
    if (!m_opened)
        return;
    // If storing ends in a SilentAbort, the record pointer stays on the current runner.
    try {
        StoreEditedName();
    } catch (const SilentAbort &) {
        return;
    }
    TeilnDB->moveBy(distance);
    ShowCurrent();
}

int AskNameSplitMethod(Table &table)
{
    try {
        TOLNameToV10Form form(table, DialogOwner());
        // When the table could not be opened, 1 is returned without showing the dialog.
        if (!form.Opened())
            return 1;
        form.exec();
        return form.Method();
    } catch (const std::exception &) {
        return 1;
    }
}
