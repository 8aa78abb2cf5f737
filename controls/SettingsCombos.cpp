/*
 * Fills the combo boxes of the settings dialogs with translated items and maps their selections to
 * stored values. It also provides the default font and a font dialog. Each Fill function clears
 * the box first, so calling it again does not duplicate items.
 */
#include "controls/SettingsCombos.h"

#include "platform/widgets/Application.h"
#include "core/MLTranslator.h"
#include "core/WKCfg.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>

namespace {
const char *const kMasterHint = "Die angeschlossene Station dient als Master-Station.";
const char *const kDirectHint = "Die angeschlossene Station wird direkt gelesen oder programmiert.";
} // namespace

void FillSIStationCommCombo(QComboBox *combo)
{
    combo->clear();
    combo->addItem(MLTranslate(QStringLiteral("Master")));
    combo->addItem(MLTranslate(QStringLiteral("Direkt")));
    combo->setCurrentIndex(0);
    combo->setToolTip(MLTranslate(QLatin1String(kMasterHint)));
}

QChar SIStationCommChar(const QComboBox *combo)
{
    // Index 1 ("Direkt") gives 'M' and index 0 ("Master") gives 'S', the reverse of
    // SetSIStationCommCombo.
    return combo->currentIndex() == 1 ? QChar('M') : QChar('S');
}

void SetSIStationCommCombo(QComboBox *combo, QChar c)
{
    // Any character other than 'M', such as 'S' or a null character, selects Master.
    if (c == QChar('M')) {
        combo->setCurrentIndex(1);
        combo->setToolTip(MLTranslate(QLatin1String(kDirectHint)));
    } else {
        combo->setCurrentIndex(0);
        combo->setToolTip(MLTranslate(QLatin1String(kMasterHint)));
    }
}

void FillChipSystemCombo(QComboBox *combo, const TPXWKCfg &cfg)
{
    combo->clear();
    combo->addItem(MLTranslate(QStringLiteral("cs_None")));
    combo->addItem(MLTranslate(QStringLiteral("cs_SPORTIdent")));
    // cfg.ChipSystem is used directly as the index, so 0 must mean none and 1 SPORTIdent, in item
    // order.
    combo->setCurrentIndex(cfg.ChipSystem);
}

void FillTimeTakingCombo(QComboBox *combo, const TPXWKCfg &cfg)
{
    combo->clear();
    combo->addItem(MLTranslate(QStringLiteral("zs_None")));
    combo->addItem(MLTranslate(QStringLiteral("zs_SPORTIdent")));
    combo->addItem(MLTranslate(QStringLiteral("zs_AlgeTiming")));
    combo->addItem(MLTranslate(QStringLiteral("zs_MicroGate")));
    // The same holds for cfg.TimeTaking: 0 to 3 in the order the items are added.
    combo->setCurrentIndex(cfg.TimeTaking);
}

void FillStartTypeCombo(QComboBox *combo)
{
    combo->clear();
    combo->addItems({MLTranslate(QStringLiteral("Massenstart")), MLTranslate(QStringLiteral("Einzelstart")),
                     MLTranslate(QStringLiteral("Doppelstart"))});
}

void FillStartTypeDBCombo(QComboBox *combo)
{
    combo->clear();
    // Each item's data is its index as a string, the form in which the value is stored.
    combo->addItem(MLTranslate(QStringLiteral("Massenstart")), QStringLiteral("0"));
    combo->addItem(MLTranslate(QStringLiteral("Einzelstart")), QStringLiteral("1"));
    combo->addItem(MLTranslate(QStringLiteral("Doppelstart")), QStringLiteral("2"));
}

QFont CreateDefaultFont()
{
    QFont font(QStringLiteral("ARIAL"));
    font.setPointSize(11);
    font.setFixedPitch(false);
    // The SansSerif hint lets Qt choose a sans-serif substitute when Arial is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool EditFont(QFont &font)
{
    bool ok = false;
    // The dialog starts from the given font. On cancel, `font` stays unchanged and false is
    // returned.
    const QFont chosen = QFontDialog::getFont(&ok, font, DialogOwner());
    if (ok)
        font = chosen;
    return ok;
}
