#pragma once

#include "core/TeilnImport.h"
#include "core/XMLImport.h"

#include <stdexcept>

// The document is not an IOF entry list (its root or DOCTYPE names another).
class TXMLWrongDocument : public std::runtime_error
{
public:
    TXMLWrongDocument() : std::runtime_error("not an entry list") {}
};

// One club entry of an entry list: the club record (ClubCol) and the
// participant records (TeilnCol) of its entries. Entries outside any club
// entry form a group without club.
struct TIOFEntryGroup
{
    bool hasClub = false;
    QStringList club;
    QList<QStringList> entries;
};

// Reads an IOF XML 2.0.3 EntryList into the records of the entry import.
// The records are handed over as fields, so a value holding the delimiter of
// a text line stays one value.
//
// Read: per club entry the club's id, name (Name or ShortName, whichever
// comes last), country and, when a Contact precedes the end of the club part,
// its name, address and phone; per entry the person's names, id, sex, birth
// year, the SportIdent card (a unit of type "SI" wins over later cards), the
// rank position, the first class (its id as category number, its short name
// as the category's short name) and the person's address. Every other
// element is listed as ignored.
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

private:
    enum Buffer {
        None, ClubId, ClubName, Country, ContactFamily, ContactGiven, Family, Given, PersonId, BirthYear, CardNr,
        RankPosition, RankValue, ClassId, ClassShortName
    };
    void startClubEntry();
    void writeClub();
    void writeEntry();
    void clubAddress(const QString &tag, const QXmlStreamAttributes &attributes);
    void entryAddress(const QString &tag, const QXmlStreamAttributes &attributes);
    TIOFEntryGroup &currentGroup();

    int m_part = 0;          // 0 outside, 1 club part of a club entry, 2 inside an entry
    bool m_inClubEntry = false;
    bool m_clubWritten = false;
    bool m_groupOpen = false;
    bool m_siUnit = false;
    Buffer m_selected = None;
    QString m_buf[ClassShortName + 1];
    // Address and phone of the club's contact and of the entered person.
    QString m_clubZip, m_clubCity, m_clubStreet, m_clubMail, m_clubPhone;
    QString m_zip, m_city, m_street, m_mail, m_phone, m_sex;
    QList<TIOFEntryGroup> m_groups;
};

// The whole import of an IOF entry list: the file is read completely first;
// a file that is not well-formed or not an entry list changes nothing
// (outcome FaultyXml). Delete phase and import run in one transaction.
TImportResult ImportIOFEntryFile(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings,
                                 const TImportProgress &progress = {});
