#pragma once

#include <QList>
#include <QString>

// The speaker's timing points of each category (table SpKat): which points of
// the category's course the speaker window shows, at most five. The choice
// dialog (finish/PXSelectControlDlg.h) and the speaker window call these; the
// speaker window is SpKat's only reader and writer.

constexpr int MaxSpeakerControls = 5;

// One timing point of the category's course as the choice dialog lists it.
struct TSpeakerControlItem
{
    int TbNr = -1;
    int PNr = -1;
    int CodeNr = -1;
    QString Bez;
    bool Checked = false;
    bool operator==(const TSpeakerControlItem &) const = default;
};

// A chosen timing point as the speaker window shows it.
struct TSpeakerPoint
{
    int CodeNr = -1;
    QString Text; // code number, a blank and the point's name
    int TbNr = -1;
    int PNr = -1;
    bool operator==(const TSpeakerPoint &) const = default;
};

// The dialog's item: part, position and code each right-aligned in four
// characters, a blank, the name ("   1   2  31 Brücke").
QString SpeakerControlItemText(int tbNr, int pNr, int codeNr, const QString &bez);
// The three numbers read back from characters 1-4, 5-8 and 9-12 of an item
// text, trimmed; a text that is no number gives -1.
void ParseSpeakerControlItem(const QString &text, int &tbNr, int &pNr, int &codeNr);

// The course of the category in the stage (BahnNr + stage of Kat); -1 when
// the category or its course is unknown.
int SpeakerKatCourse(const QString &folder, int katNr, int stage);

// Every timing point of the category's course in course order, checked when
// SpKat shows it for the category. Empty for a category without a course.
QList<TSpeakerControlItem> LoadSpeakerControlItems(const QString &folder, int katNr, int stage);

// Accepts at most five checked points; more are refused with the message
// "Maximal dürfen 5 Zwischenzeiten angezeigt werden".
bool CheckMax(int checkedCount);

// Rewrites the category's SpKat records from the dialog's items, in one
// transaction: every item whose three numbers are above 0 is stored with
// its check state as Show; the records of other categories stay.
void SaveControls(const QString &folder, int katNr, const QStringList &itemTexts, const QList<bool> &checked);

// The points the speaker window shows for the category: its SpKat records
// with Show set whose point still exists in the category's course, in
// table order, at most five.
QList<TSpeakerPoint> LoadSpeakerControls(const QString &folder, int katNr, int stage);
