/*
 * Qt-backed metrics provider for report fonts. measure caches one result per font and resolution
 * pair in m_cache. textWidth measures afresh on every call and rounds the fractional advance to
 * whole units. The screen resolution falls back to 96 when there is no GUI application or no
 * primary screen.
 */
#include "reports/RptMetrics.h"

#include "controls/DrawUtil.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

RptFontMetrics QtRptMetrics::measure(const RptFont &font, double unitsPerInch) const
{
    // The key joins the font text with the resolution, so one font at two zoom levels gets two
    // cache entries.
    const QString key = font.toText() + QStringLiteral("@%1").arg(unitsPerInch);
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    const TCharMetrics cm = GetCharMetrics(QFontMetrics(font.toQFont(unitsPerInch)));
    RptFontMetrics m;
    // The average width is clamped to at least 1, and a negative external leading is clamped to 0.
    m.averageCharWidth = qMax<int>(1, cm.AvgWidth);
    m.height = cm.Height;
    m.descent = cm.Descent;
    m.externalLeading = qMax<int>(0, cm.ExternalLeading);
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
