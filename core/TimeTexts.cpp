/*
 * Turns a start type or a finish-input error code into translated display text, and gives an empty
 * string for any value not listed.
 */
#include "core/TimeTexts.h"

#include "core/MLTranslator.h"

QString StartTypeText(int startType)
{
    // Only the low byte selects the type: 257 masks to 1, a single start.
    switch (startType & 0xFF) {
    case 0: return MLTranslate(QStringLiteral("Massenstart"));
    case 1: return MLTranslate(QStringLiteral("Einzelstart"));
    case 2: return MLTranslate(QStringLiteral("Doppelstart"));
    default: return {};
    }
}

QString FinishInputErrorText(int code)
{
    // Zero or a negative code means no error and shows nothing.
    if (code <= 0)
        return {};
    const QString stars = QStringLiteral("*** ");
    // Only the low byte selects the text here as well: 308 masks to 52.
    switch (code & 0xFF) {
    case 1: return stars + MLTranslate(QStringLiteral("Startnummer unbekannt"));
    case 2: return stars + MLTranslate(QStringLiteral("Zeit früher als Startzeit"));
    // Here the stars are part of the translated text instead of being added in front.
    case 3: return MLTranslate(QStringLiteral("*** Codenr fehlt"));
    case 4: return stars + MLTranslate(QStringLiteral("Keine Strecke definiert"));
    case 5: return stars + MLTranslate(QStringLiteral("Massenstart; keine individuelle Startzeit möglich"));
    case 52:
        return MLTranslate(QStringLiteral("*** Codenr ist nicht in der Strecke enthalten, bitte Streckendefinition prüfen!"));
    case 53:
        return MLTranslate(
            QStringLiteral("*** Teilnehmer hatte schon alle Zeiten von diesem Punkt. Bitte in Auswertung überprüfen!"));
    default: return {};
    }
}
