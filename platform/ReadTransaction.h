#pragma once

class Database;
class Table;

// Reads of many statements as one snapshot: a list built over several tables
// sees one state of the database, and the file engine takes its shared lock
// once instead of once per statement (most of what a list of many short
// look-ups costs). Nothing may be written to the database while it lasts:
// the file engine would have to upgrade the shared lock, and the server
// refuses writes in a read-only transaction. Inside a transaction already
// running it does nothing, so it can wrap any read.
class ReadTransaction
{
public:
    explicit ReadTransaction(Database &db);
    explicit ReadTransaction(const Table &table);   // the table's database; nothing for an in-memory table
    ~ReadTransaction();

    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    void begin();
    Database *m_db = nullptr;
    bool m_began = false;
};
