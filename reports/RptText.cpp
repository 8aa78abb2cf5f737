/*
 * A product text that can be set, kept in a function-local static and returned as a copy.
 */
#include "reports/RptText.h"

namespace {
QString &productLine()
{
    static QString text = QStringLiteral("Pendrix");
    return text;
}
} // namespace

QString ProductLine() { return productLine(); }
void SetProductLine(const QString &text) { productLine() = text; }
