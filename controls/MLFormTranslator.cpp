#include "controls/MLFormTranslator.h"

#include "core/MsgBox.h"
#include "core/TextUtil.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QSet>
#include <QStyleOptionMenuItem>
#include <QTabWidget>
#include <QVariant>

#include <functional>

void MLTranslateForm(QWidget *form)
{
    if (TMLTranslator *translator = TMLTranslator::Global(); translator && form)
        translator->TranslateComponents(form);
}

// ---------------------------------------------------------------------------
// The captions of a Qt object. Delphi forms could translate every published
// string property whose name did not look like data; in Qt the text of an
// edit and the caption of a label are both called "text", so only this
// explicit list of caption properties is ever touched, and never the contents
// of edits, combo boxes or lists.

namespace {

struct Caption
{
    QString name; // upper-case, the key of the recorded original
    std::function<QString()> get;
    std::function<void(const QString &)> set;
    bool accelerator = false; // an "&" marks the Alt letter (labels, buttons, menus, tabs)
};

// Objects Qt makes inside its own widgets carry names beginning with these.
bool isQtInternal(const QObject *o)
{
    const QString name = o->objectName();
    return name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"));
}

QString actionStrippedText(const QAction *a)
{
    QString s = a->text();
    s.remove(QLatin1String("...")).remove('&');
    return s.trimmed();
}

// models: item models already handled in this pass, so a model shown by two
// views is translated once.
QList<Caption> captionsOf(QObject *o, QSet<QAbstractItemModel *> *models)
{
    QList<Caption> out;
    if (auto *w = qobject_cast<QWidget *>(o)) {
        out.append({"WINDOWTITLE", [w] { return w->windowTitle(); }, [w](const QString &v) { w->setWindowTitle(v); }});
        out.append({"TOOLTIP", [w] { return w->toolTip(); }, [w](const QString &v) { w->setToolTip(v); }});
        out.append({"STATUSTIP", [w] { return w->statusTip(); }, [w](const QString &v) { w->setStatusTip(v); }});
        const int placeholder = w->metaObject()->indexOfProperty("placeholderText");
        if (placeholder >= 0)
            out.append({"PLACEHOLDERTEXT", [w] { return w->property("placeholderText").toString(); },
                        [w](const QString &v) { w->setProperty("placeholderText", v); }});
    }
    if (auto *label = qobject_cast<QLabel *>(o))
        out.append({"TEXT", [label] { return label->text(); }, [label](const QString &v) { label->setText(v); }, true});
    if (auto *button = qobject_cast<QAbstractButton *>(o))
        out.append(
            {"TEXT", [button] { return button->text(); }, [button](const QString &v) { button->setText(v); }, true});
    if (auto *group = qobject_cast<QGroupBox *>(o))
        out.append({"TITLE", [group] { return group->title(); }, [group](const QString &v) { group->setTitle(v); }, true});
    if (auto *menu = qobject_cast<QMenu *>(o))
        out.append({"TITLE", [menu] { return menu->title(); }, [menu](const QString &v) { menu->setTitle(v); }, true});
    if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
        for (int i = 0; i < tabs->count(); ++i) {
            out.append({"TAB" + QString::number(i), [tabs, i] { return tabs->tabText(i); },
                        [tabs, i](const QString &v) { tabs->setTabText(i, v); }, true});
            out.append({"TABTOOLTIP" + QString::number(i), [tabs, i] { return tabs->tabToolTip(i); },
                        [tabs, i](const QString &v) { tabs->setTabToolTip(i, v); }});
        }
    }
    if (auto *action = qobject_cast<QAction *>(o)) {
        // The action of a menu carries the menu's title, which the menu itself translates.
        if (!action->menu<QMenu *>()) {
            out.append({"TEXT", [action] { return action->text(); },
                        [action](const QString &v) { action->setText(v); }, true});
            // Without a tip of its own an action shows its text; that one follows the text.
            out.append({"TOOLTIP",
                        [action] {
                            const QString tip = action->toolTip();
                            return tip == actionStrippedText(action) ? QString() : tip;
                        },
                        [action](const QString &v) { action->setToolTip(v); }});
            out.append({"STATUSTIP", [action] { return action->statusTip(); },
                        [action](const QString &v) { action->setStatusTip(v); }});
        }
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(o)) {
        QAbstractItemModel *model = view->model();
        if (model && models && !models->contains(model)) {
            models->insert(model);
            // Column captions only: row headers are numbers or data, and a
            // grid over thousands of rows must not be walked row by row.
            for (int i = 0; i < model->columnCount(); ++i) {
                const QVariant v = model->headerData(i, Qt::Horizontal, Qt::DisplayRole);
                // Only headers given as text; a model that takes no header
                // texts (a grid over a table labels its columns itself) ignores the set.
                if (v.typeId() != QMetaType::QString)
                    continue;
                QPointer<QAbstractItemModel> m(model);
                out.append({"HEADER" + QString::number(i),
                            [m, i] { return m ? m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() : QString(); },
                            [m, i](const QString &text) {
                                if (m)
                                    m->setHeaderData(i, Qt::Horizontal, text, Qt::DisplayRole);
                            }});
            }
        }
    }
    return out;
}

// Every object a form "owns": the form and everything below it, in a stable
// order, without translators and Qt's own inner parts.
QList<QObject *> componentsOf(QWidget *root)
{
    QList<QObject *> out;
    out.append(root);
    const QList<QObject *> children = root->findChildren<QObject *>();
    for (QObject *o : children) {
        if (qobject_cast<TMLTranslator *>(o) || isQtInternal(o))
            continue;
        bool internal = false;
        for (QObject *p = o->parent(); p && p != root; p = p->parent())
            if (isQtInternal(p)) {
                internal = true;
                break;
            }
        if (!internal)
            out.append(o);
    }
    return out;
}

// Position of the letter an "&" marks in a caption; -1 when none does ("&&"
// is an ampersand shown as such).
qsizetype acceleratorAt(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return i + 1;
        ++i;
    }
    return -1;
}

// The translation of a caption keeps the caption's Alt letter: the table
// holds its texts without "&", and a field whose label lost its letter can
// no longer be reached with Alt (the letter is typed into the field that
// has the focus instead). The same letter is marked in the translation,
// at the start of a word where it can be; a translation without that
// letter, or with a mark of its own, is shown as the table gives it.
QString withAccelerator(const QString &caption, const QString &translated)
{
    const qsizetype at = acceleratorAt(caption);
    if (at < 0 || translated.contains('&'))
        return translated;
    if (RemoveAmpersands(caption) == translated)
        return caption;
    const QChar letter = caption[at].toCaseFolded();
    qsizetype found = -1;
    for (qsizetype i = 0; i < translated.size(); ++i) {
        if (translated[i].toCaseFolded() != letter)
            continue;
        if (i == 0 || !translated[i - 1].isLetterOrNumber()) {
            found = i;
            break;
        }
        if (found < 0)
            found = i;
    }
    if (found < 0)
        return translated;
    QString out = translated;
    out.insert(found, '&');
    return out;
}

} // namespace

TMLTranslator::TMLTranslator(QWidget *owner) : QObject(owner) {}

TMLTranslator::~TMLTranslator() = default;

TMLTranslator *TMLTranslator::Global() { return dynamic_cast<TMLTranslator *>(TMLTextTable::Global()); }

QWidget *TMLTranslator::owner() const { return qobject_cast<QWidget *>(parent()); }

void TMLTranslator::SetLanguage(int n)
{
    Language = n;
    QWidget *form = owner();
    const bool updates = form && form->updatesEnabled();
    if (form)
        form->setUpdatesEnabled(false);
    RestoreOriginals();
    LoadTable();
    if (form)
        TranslateComponents(form);
    if (form) {
        form->setUpdatesEnabled(updates);
        form->update();
    }
}

void TMLTranslator::translateCaptions(QObject *component, QSet<QAbstractItemModel *> *models)
{
    for (const Caption &c : captionsOf(component, models)) {
        const QString value = c.get();
        if (value.isEmpty() || value == QLatin1String("-"))
            continue;
        const QString plain = RemoveAmpersands(value);
        if (plain.contains('\t'))
            ShowError(plain);
        const QString translated = TranslateText(plain);
        c.set(c.accelerator ? withAccelerator(value, translated) : translated);
    }
}

void TMLTranslator::TranslateComponent(QObject *component)
{
    if (!component)
        return;
    QSet<QAbstractItemModel *> models;
    translateCaptions(component, &models);
}

void TMLTranslator::TranslateComponents(QWidget *root)
{
    if (!root)
        return;
    QSet<QAbstractItemModel *> models;
    for (QObject *o : componentsOf(root))
        translateCaptions(o, &models);
}

void TMLTranslator::SaveOriginals()
{
    m_originals.clear();
    QWidget *form = owner();
    if (!form)
        return;
    QSet<QAbstractItemModel *> models;
    for (QObject *o : componentsOf(form)) {
        Originals rec;
        rec.component = o;
        for (const Caption &c : captionsOf(o, &models)) {
            const QString value = c.get();
            if (value.isEmpty() || value == QLatin1String("-"))
                continue;
            rec.values.insert(c.name, c.accelerator ? value : RemoveAmpersands(value));
        }
        if (!rec.values.isEmpty())
            m_originals.insert(o, rec);
    }
}

void TMLTranslator::RestoreOriginals()
{
    QWidget *form = owner();
    if (!form || m_originals.isEmpty())
        return;
    QSet<QAbstractItemModel *> models;
    for (QObject *o : componentsOf(form)) {
        const auto it = m_originals.constFind(o);
        if (it == m_originals.constEnd() || it->component != o)
            continue;
        for (const Caption &c : captionsOf(o, &models)) {
            const QString original = it->values.value(c.name);
            if (!original.isEmpty())
                c.set(original);
        }
    }
}

int KeySequenceToShortCut(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return -1;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    const int qtKey = combination.key();
    int code = -1;
    if (mods & Qt::KeypadModifier && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        code = 96 + (qtKey - Qt::Key_0);
    else if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        code = qtKey; // the same codes in both worlds
    else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        code = 112 + (qtKey - Qt::Key_F1);
    else {
        switch (qtKey) {
        case Qt::Key_Backspace: code = 8; break;
        case Qt::Key_Tab: code = 9; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: code = 13; break;
        case Qt::Key_Escape: code = 27; break;
        case Qt::Key_Space: code = 32; break;
        case Qt::Key_PageUp: code = 33; break;
        case Qt::Key_PageDown: code = 34; break;
        case Qt::Key_End: code = 35; break;
        case Qt::Key_Home: code = 36; break;
        case Qt::Key_Left: code = 37; break;
        case Qt::Key_Up: code = 38; break;
        case Qt::Key_Right: code = 39; break;
        case Qt::Key_Down: code = 40; break;
        case Qt::Key_Insert: code = 45; break;
        case Qt::Key_Delete: code = 46; break;
        default: return -1;
        }
    }
    if (mods & Qt::ShiftModifier)
        code |= ScShift;
    if (mods & Qt::ControlModifier)
        code |= ScCtrl;
    if (mods & Qt::AltModifier)
        code |= ScAlt;
    return code;
}

QString KeySequenceToTextML(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return {};
    const int shortcut = KeySequenceToShortCut(sequence);
    if (shortcut >= 0)
        return ShortCutToTextML(shortcut);
    // A key the stored key codes cannot name (punctuation, media keys): Qt's name
    // for the key with our modifier names in front.
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    int modifiers = 0;
    if (mods & Qt::ShiftModifier)
        modifiers |= ScShift;
    if (mods & Qt::ControlModifier)
        modifiers |= ScCtrl;
    if (mods & Qt::AltModifier)
        modifiers |= ScAlt;
    return ShortCutModifierText(modifiers) + QKeySequence(combination.key()).toString(QKeySequence::NativeText);
}

QString MenuItemTextML(const QString &textAndShortcut)
{
    const qsizetype tab = textAndShortcut.indexOf('\t');
    if (tab < 0)
        return textAndShortcut;
    const QString shortcutText = textAndShortcut.mid(tab + 1);
    const QKeySequence sequence = QKeySequence::fromString(shortcutText, QKeySequence::NativeText);
    if (sequence.isEmpty() || sequence.count() != 1)
        return textAndShortcut;
    return textAndShortcut.left(tab + 1) + KeySequenceToTextML(sequence);
}

namespace {
// Qt's menus hand the style "text TAB shortcut" with Qt's key names; this
// style puts the translated key names in before the item is measured and drawn.
class ShortCutTextStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuItem)
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem copy(*item);
                copy.text = MenuItemTextML(item->text);
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_MenuItem)
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem copy(*item);
                copy.text = MenuItemTextML(item->text);
                return QProxyStyle::sizeFromContents(type, &copy, size, widget);
            }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};
} // namespace

void RedirectShortCutToText()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || dynamic_cast<ShortCutTextStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new ShortCutTextStyle(QApplication::style()->name()));
}

