#pragma once

#include "core/MLTranslator.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAbstractItemModel;
class QWidget;

// Translates every caption of a form; nothing while no translator exists.
void MLTranslateForm(QWidget *form);

// The translator of a form: the text table with the captions of a form. The
// first one made while the program runs is the global one behind MLTranslate
// and MLTranslateForm; the main window owns it.
class TMLTranslator : public QObject, public TMLTextTable
{
    Q_OBJECT
public:
    explicit TMLTranslator(QWidget *owner);
    ~TMLTranslator() override;

    // The global translator, nullptr before the first one exists.
    static TMLTranslator *Global();

    // Restores the owner's original captions, loads the table of language n
    // and translates the owner again.
    void SetLanguage(int n);

    // Translates the captions of root and of every object below it.
    void TranslateComponents(QWidget *root);
    // Translates the captions of one object.
    void TranslateComponent(QObject *component);

    // Records the untranslated captions of the owner and everything below it,
    // and puts them back.
    void SaveOriginals();
    void RestoreOriginals();

private:
    struct Originals
    {
        QPointer<QObject> component;
        QHash<QString, QString> values; // upper-case caption name -> value without "&"
    };

    QWidget *owner() const;
    void translateCaptions(QObject *component, QSet<QAbstractItemModel *> *models);

    QHash<QObject *, Originals> m_originals;
};

// The shortcut value of the first key of a Qt key sequence; -1 when the key
// has no code in that encoding.
int KeySequenceToShortCut(const QKeySequence &sequence);

// The menu text of a Qt key sequence: ShortCutToTextML of its first key, the
// translated modifiers with Qt's own name for keys without a code.
QString KeySequenceToTextML(const QKeySequence &sequence);

// A menu item's text and shortcut ("Datei\tCtrl+S", as Qt hands it to the
// style) with the shortcut part in the translated form.
QString MenuItemTextML(const QString &textAndShortcut);

// Makes every menu of the program show its shortcuts with translated key
// names (a style that rewrites the shortcut part of menu items). Start-up
// installs it once.
void RedirectShortCutToText();
