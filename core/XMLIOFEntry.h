#pragma once

#include "core/TeilnImport.h"
#include "core/XMLImport.h"

#include <QSet>

#include <stdexcept>

// The document is not an IOF entry list (its root or DOCTYPE names another).
class TXMLWrongDocument : public std::runtime_error
{
public:
    TXMLWrongDocument() : std::runtime_error("not an entry list") {}
};

// One club entry of an entry list: the club record (ClubCol) and the
// participant records (TeilnCol) of its entries. Entries outside any club
// entry form a group without club. A team entry gives one record per person;
// `teams` says, for every record, the team it came from (empty for a runner
// entered alone).
struct TIOFEntryGroup
{
    bool hasClub = false;
    QStringList club;
    QList<QStringList> entries;
    QStringList teams;
};

// Reads an IOF XML 2.0.3 EntryList into the records of the entry import.
// The records are handed over as fields, so a value holding the delimiter of
// a text line stays one value.
//
// Read: per club entry the club's id, name (Name or ShortName, whichever
// comes last), country and, when a Contact precedes the end of the club part,
// its name, address and phone. Per entry only what belongs to the entered
// persons: of each `Person` (or bare `PersonId`) directly in the entry its
// names, id, sex, birth year and address, with the SportIdent card (a unit of
// type "SI" wins over later cards) and rank position that follow it; and the
// entry's first class (its id as category number, its name as the
// category's name). Persons elsewhere in an entry (the contacts of a team
// member's club, the reference of an allocation request) are not read. A
// team entry becomes one record per person, each in the entry's class.
// UnreadNames lists the elements nothing was taken from.
class TXMLImportIOFEntry : public TXMLImport
{
public:
    TXMLImportIOFEntry();

    void Start() override;
    void StartTag(const QString &name, const QXmlStreamAttributes &attributes) override;
    void EndTag(const QString &name) override;
    void EmptyTag(const QString &name, const QXmlStreamAttributes &attributes) override;
    void Content(const QString &text) override;

    const QList<TIOFEntryGroup> &Groups() const { return m_groups; }
    int EntryCount() const;
    // The ignored names without those of elements something was read from,
    // itself or an element inside it (CCard holds the card read from its
    // CCardId): sorted as IgnoredNames.
    QStringList UnreadNames() const;

private:
    enum Buffer {
        None, ClubId, ClubName, Country, ContactFamily, ContactGiven, Family, Given, PersonId, BirthYear, CardNr,
        RankPosition, RankValue, ClassId, ClassName, ClassShortName, TeamName
    };
    // One person of an entry with the card and rank that follow it.
    struct Person
    {
        QString family, given, personId, birthYear, sex = QStringLiteral("M"), card, rankPosition, rankValue;
        QString zip, city, street, mail, phone;
        bool siUnit = false;
    };
    void startClubEntry();
    void writeClub();
    void startEntry();
    void writeEntry();
    void entryStart(const QString &name, const QXmlStreamAttributes &attributes);
    void entryEnd(const QString &name);
    bool entryPathIs(std::initializer_list<const char *> path) const;
    Person &person();
    void clubAddress(const QString &tag, const QXmlStreamAttributes &attributes);
    void entryAddress(const QString &tag, const QXmlStreamAttributes &attributes);
    TIOFEntryGroup &currentGroup();
    // The element was read: it and the elements around it.
    void noteRead(const QString &name);

    int m_part = 0;          // 0 outside, 1 club part of a club entry, 2 inside an entry
    bool m_inClubEntry = false;
    bool m_clubWritten = false;
    bool m_groupOpen = false;
    Buffer m_selected = None;
    QString m_buf[TeamName + 1];
    // Address and phone of the club's contact.
    QString m_clubZip, m_clubCity, m_clubStreet, m_clubMail, m_clubPhone;
    // The entry being read: the elements open below it, its persons, and
    // whether its first class has been read.
    QStringList m_path;
    QList<Person> m_persons;
    bool m_classDone = false;
    QList<TIOFEntryGroup> m_groups;
    // The elements open now, and the names read (case-folded).
    QStringList m_open;
    QSet<QString> m_read;
};

// The identifying field that fits an entry list: IOF lists carry no start
// numbers, so "DBIdNr" when every entry has a person id, else "SIKartenNr"
// when every entry has a card, else "Name".
QString IOFEntryIdentField(const TXMLImportIOFEntry &reader);
// Whether the settings would refuse every entry of an entry list: a mode that
// looks participants up by start number.
bool IOFIdentRefusesAll(const TTeilnImportSettings &settings);

// The classes of an entry list the competition has no category for (see
// MissingEntryKats); nothing when the file is no readable entry list.
QStringList MissingIOFEntryKats(const QString &folder, const QString &fileName);

// The whole import of an IOF entry list: the file is read completely first;
// a file that is not well-formed or not an entry list changes nothing
// (outcome FaultyXml). Delete phase and import run in one transaction.
TImportResult ImportIOFEntryFile(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings,
                                 const TImportProgress &progress = {});
