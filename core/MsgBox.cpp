/*
 * Builds a MessageBoxRequest from German caption and text keys and hands it to MessageService.
 * boxRequest translates both keys, turns each "~" into a backslash, pads the text against a long
 * caption, orders the buttons and gives them translated captions. The Ask functions reduce the
 * pressed button to a bool. ShowMessageUntil and AskYesNoDefaultNoFollowing also pass a callback,
 * so the box can close, or re-read its text, while it is shown.
 */
#include "core/MsgBox.h"

#include "core/MLTranslator.h"
#include "core/TableWords.h"


namespace {
// German key for each button kind; any other value gets an empty caption.
QString buttonCaption(ModalResult r)
{
    switch (r) {
    case ModalResult::Help: return MLTranslate("Hilfe");
    case ModalResult::OK: return MLTranslate("OK");
    case ModalResult::Cancel: return MLTranslate("Abbrechen");
    case ModalResult::Abort: return MLTranslate("Abbruch");
    case ModalResult::Retry: return MLTranslate("Wiederholen");
    case ModalResult::Ignore: return MLTranslate("Ignorieren");
    case ModalResult::Yes: return MLTranslate("Ja");
    case ModalResult::No: return MLTranslate("Nein");
    case ModalResult::All: return MLTranslate("Alles");
    default: return {};
    }
}
} // namespace

QString TildeToBackslash(const QString &text)
{
    QString s = text;
    return s.replace('~', '\\');
}

namespace {
MessageBoxRequest boxRequest(const QString &caption, const QString &text, MsgDlgType type, bool yesIsDefault,
                             const QList<ModalResult> &buttons)
{
    MessageBoxRequest request;
    request.caption = MLTranslate(caption);
    // Translation comes before the tilde replacement, so a "~" in the translated text also becomes
    // a backslash. Both lengths are measured after translation: a caption of 10 characters over a
    // text of 4 adds 12 spaces.
    request.text = TildeToBackslash(MLTranslate(text));
    // A long caption would be cut off by a narrow box: widen the text instead.
    if (request.caption.size() > request.text.size())
        request.text += QString(2 * (request.caption.size() - request.text.size()), ' ');
    request.type = type;

    QList<ModalResult> ordered = buttons;
    // When No is the default, No moves to the front and Yes to the end, with any other buttons
    // keeping their order between them; {Yes, No} becomes {No, Yes}. The first button gets the
    // focus, so No is focused.
    if (!yesIsDefault && ordered.contains(ModalResult::No) && ordered.contains(ModalResult::Yes)) {
        ordered.removeAll(ModalResult::No);
        ordered.removeAll(ModalResult::Yes);
        ordered.prepend(ModalResult::No);
        ordered.append(ModalResult::Yes);
    }
    request.buttons = ordered;
    for (ModalResult r : ordered)
        request.buttonTexts << buttonCaption(r);
    // An empty button list leaves no button focused.
    request.focused = ordered.isEmpty() ? ModalResult::None : ordered.first();
    return request;
}
} // namespace

ModalResult MsgDialog(const QString &caption, const QString &text, MsgDlgType type, bool yesIsDefault,
                      const QList<ModalResult> &buttons)
{
    return MessageService::instance().showMessage(boxRequest(caption, text, type, yesIsDefault, buttons));
}

bool AskYesNo(const QString &caption, const QString &text)
{
    return MsgDialog(caption, text, MsgDlgType::Confirmation, true, {ModalResult::Yes, ModalResult::No})
           == ModalResult::Yes;
}

bool AskYesNoDefaultNo(const QString &caption, const QString &text)
{
    return MsgDialog(caption, text, MsgDlgType::Confirmation, false, {ModalResult::Yes, ModalResult::No})
           == ModalResult::Yes;
}

bool AskYesNoDefaultNoFollowing(const QString &caption, const std::function<QString()> &text)
{
    MessageBoxRequest request =
        boxRequest(caption, text(), MsgDlgType::Confirmation, false, {ModalResult::Yes, ModalResult::No});
    // The callback is copied so the request can call it after this function returns. Each call
    // translates the fresh text the same way boxRequest did.
    request.currentText = [text] { return TildeToBackslash(MLTranslate(text())); };
    return MessageService::instance().showMessage(request) == ModalResult::Yes;
}

bool AskOkCancel(const QString &caption, const QString &text)
{
    return MsgDialog(caption, text, MsgDlgType::Confirmation, true, {ModalResult::OK, ModalResult::Cancel})
           == ModalResult::OK;
}

void ShowMessageBox(const QString &caption, const QString &text)
{
    MsgDialog(caption, text, MsgDlgType::Custom, true, {ModalResult::OK});
}

void ShowMessageUntil(const QString &caption, const QString &text, const std::function<bool()> &over)
{
    MessageService::instance().waitForReady(boxRequest(caption, text, MsgDlgType::Custom, true, {ModalResult::OK}),
                                            over);
}

void ShowError(const QString &text) { MsgDialog("Fehler", text, MsgDlgType::Warning, true, {ModalResult::OK}); }

void ShowIncomplete(const QString &what)
{
    const QString incomplete = MLTranslate(QStringLiteral("unvollstaendige Eingabe"));
    // A blank name leaves just the translated phrase; otherwise ": " and the trimmed name follow
    // it.
    ShowError(what.trimmed().isEmpty() ? incomplete : incomplete + QStringLiteral(": ") + what.trimmed());
}

void ShowDBError(const QString &text, const QString &name)
{
    // The message and the word Datei are translated here and the table name goes through
    // TableWord. MsgDialog then passes the joined text through MLTranslate once more.
    MsgDialog("Datenbank-Fehler", MLTranslate(text) + "\r\n" + MLTranslate("Datei") + ": " + TableWord(name),
              MsgDlgType::Warning, true, {ModalResult::OK});
}
