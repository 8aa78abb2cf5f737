#include "reports/RptMetrics.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

RptFontMetrics QtRptMetrics::measure(const RptFont &font, double unitsPerInch) const
{
    const QString key = font.toText() + QStringLiteral("@%1").arg(unitsPerInch);
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    const QFontMetricsF fm(font.toQFont(unitsPerInch));
    RptFontMetrics m;
    m.averageCharWidth = qMax(1, int(std::lround(fm.horizontalAdvance(kAlphabet) / 52.0)));
    m.height = int(std::lround(fm.ascent() + fm.descent()));
    m.descent = int(std::lround(fm.descent()));
    m.externalLeading = qMax(0, int(std::lround(fm.leading())));
    m_cache.insert(key, m);
    return m;
}

int QtRptMetrics::textWidth(const RptFont &font, double unitsPerInch, const QString &text) const
{
    return int(std::lround(QFontMetricsF(font.toQFont(unitsPerInch)).horizontalAdvance(text)));
}

int QtRptMetrics::screenPixelsPerInch() const
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *screen = app->primaryScreen())
            return qMax(1, int(std::lround(screen->logicalDotsPerInch())));
    return 96;
}

const QtRptMetrics &QtRptMetrics::instance()
{
    static QtRptMetrics metrics;
    return metrics;
}
