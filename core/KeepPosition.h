#pragma once

#include "platform/Table.h"

// Puts a caller's table back on the record it was on when the look-ups of a
// rule or a calculation that moved it are over. A table that is being edited
// or was closed meanwhile is left alone.
class KeepPosition
{
public:
    explicit KeepPosition(Table &t) : m_t(t), m_bookmark(t.active() ? t.bookmark() : 0) {}
    ~KeepPosition()
    {
        try {
            if (m_bookmark && m_t.active() && m_t.state() == TableState::Browse && m_t.bookmark() != m_bookmark)
                (void)m_t.gotoBookmark(m_bookmark);
        } catch (...) {
            // The record went away meanwhile: the table stays where it is.
        }
    }
    KeepPosition(const KeepPosition &) = delete;
    KeepPosition &operator=(const KeepPosition &) = delete;

private:
    Table &m_t;
    Bookmark m_bookmark;
};
