#pragma once

#include "platform/FolderSync.h"

#include <QList>
#include <QString>

class TWarteBox;

// The records of one IOF XML list, given by whoever knows the data (a window,
// a list function). WriteXMLList writes the frame around them: the head, an
// element around each run of one group, the root's end tag. So every list
// shares one file path, one failure rule and one encoding.
class TXMLListRecords
{
public:
    virtual ~TXMLListRecords() = default;
    // The root element ("EntryList", "StartList"). It is also the list kind
    // the person records follow while the list is written.
    virtual QString Root() const = 0;
    // The element around a run of records of one group ("ClubEntry",
    // "ClassStart"); empty: the records stand directly in the root.
    virtual QString GroupElement() const { return {}; }
    // Moves to the record with this key (a participant's IdNr); false: the
    // record is no longer there and is left out.
    virtual bool MoveTo(int key) = 0;
    // The group of the record moved to: a new group element starts whenever
    // it changes from one written record to the next.
    virtual int GroupKey() { return 0; }
    // What follows a group's start tag (the club, the class name), for the
    // record moved to.
    virtual QString GroupHead() { return {}; }
    // The record moved to.
    virtual QString Record() = 0;
};

// Writes the list of the records with these keys, in this order, as
// ISO-8859-1 bytes with CR LF line ends. While it runs, the output form is
// IOF XML of the list kind Root(); the user's own choice comes back however
// it ends. The file is written beside its final name and put in place only
// when every byte went out: a full disk or a removed stick leaves the
// previous list as it was instead of half a list that a reading program
// would take for the whole one. The box, when given, takes the running row
// number and steps once per key. Not in place, with the previous file
// untouched, when the file could not be written or a record could not be
// read; in place but not yet safe when its folder could not be synced.
PlaceResult WriteXMLList(const QString &fileName, TXMLListRecords &records, const QList<int> &keys,
                  TWarteBox *box = nullptr);
