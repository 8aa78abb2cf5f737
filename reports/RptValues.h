#pragma once

#include <QString>
#include <QVariant>

// Cell texts of the values windows put into report rows. A field is passed as
// its value; a null value gives an empty text.

// Empty for a negative value, empty for 0 unless showZero, else the value in decimal.
QString IntToRptStr(qint64 value, bool showZero);
QString IntFieldToRptStr(const QVariant &field, bool showZero);
// IntToRptStr with a one-character result given a leading "0".
QString TwoDigitIntToRptStr(qint64 value, bool showZero);
QString TwoDigitFieldToRptStr(const QVariant &field, bool showZero);
// The amount in the user's currency format; empty for 0 unless showZero.
QString CurrToRptStr(double value, bool showZero);
QString CurrFieldToRptStr(const QVariant &field, bool showZero);
// The translation of "M_Male" for true, of "W_Female" for false.
QString SexFieldToRptStr(const QVariant &field);
// "X" for true, else empty.
QString BoolFieldToCrossStr(const QVariant &field);
// "X" for true, "0" for false, empty for null.
QString BoolFieldToCrossZeroStr(const QVariant &field);
