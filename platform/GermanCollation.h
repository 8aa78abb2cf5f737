#pragma once

#include <QString>
#include <QStringList>

// Text order of the German locale (DIN 5007, dictionary form): umlauts sort
// with their base letter (ä as a, ß as ss), accents are ignored at first,
// then the plain letter comes before the marked one; with caseInsensitive,
// upper and lower case are one key ("Müller" = "müller"), otherwise the
// remaining tie is broken by code point so only equal texts compare equal.
// Works on UTF-8 bytes, as SQLite hands them over.
int GermanCompare(const char *a, int aLength, const char *b, int bLength, bool caseInsensitive);
int GermanCompare(const QString &a, const QString &b, bool caseInsensitive);
// Whether text begins with prefix in that order (partial keys of Locate).
bool GermanStartsWith(const QString &text, const QString &prefix, bool caseInsensitive);

// The database server knows no such order: there every text key is compared
// as a byte string (bytea) made by public.pxsort_cs(text) or, ignoring case,
// public.pxsort_ci(text), which sort as GermanCompare does. The statements
// that create the two functions.
QStringList GermanSortKeyFunctionsSql();
