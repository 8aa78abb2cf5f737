#pragma once

#include <QList>

#include <cstdint>
#include <memory>
#include <utility>

// The owning sorted list every work list of the program derives from (card
// punches, split times, start lists, draw lists, report lists, ...).
//
// The list owns its items: Clear(), Delete() and the destructor free them.
// A descendant defines the order with Compare(); the base Compare() answers 1
// for every pair, so a list that does not override it keeps its items in
// arrival order. Descendants add their own operation that makes an item from
// plain values and hands it to AddSorted().
template <class T>
class TDWSortedList
{
public:
    TDWSortedList() = default;
    virtual ~TDWSortedList() { Clear(); }

    TDWSortedList(const TDWSortedList &) = delete;
    TDWSortedList &operator=(const TDWSortedList &) = delete;

    // Negative when a goes before b, 0 when they are equal, positive otherwise.
    virtual int Compare(const T &a, const T &b) const
    {
        Q_UNUSED(a);
        Q_UNUSED(b);
        return 1;
    }

    // Inserts the item before the first item b with Compare(item, b) < 0 and
    // returns that index; appends when there is none. Equal items therefore
    // keep their arrival order.
    virtual int AddSorted(std::unique_ptr<T> item)
    {
        const int index = insertionIndex(*item);
        m_items.insert(index, item.release());
        return index;
    }

    // Walks the list from the start: the first item with Compare(item, key) = 0,
    // or nullptr at the first item with Compare(item, key) = 1 or at the end.
    virtual T *Find(const T &key) const
    {
        for (T *item : m_items) {
            const int c = Compare(*item, key);
            if (c == 0)
                return item;
            if (c == 1)
                return nullptr;
        }
        return nullptr;
    }

    // Frees every item, then empties the list.
    virtual void Clear()
    {
        const QList<T *> items = std::exchange(m_items, {});
        m_inOrder = true;
        for (T *item : items)
            delete item;
    }

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    T *Items(int index) const { return m_items.at(index); }
    T *operator[](int index) const { return m_items.at(index); }
    T *First() const { return m_items.isEmpty() ? nullptr : m_items.first(); }
    T *Last() const { return m_items.isEmpty() ? nullptr : m_items.last(); }
    int IndexOf(const T *item) const { return int(m_items.indexOf(const_cast<T *>(item))); }

    // Plain list operations that ignore the order.
    int Add(std::unique_ptr<T> item)
    {
        m_items.append(item.release());
        m_inOrder = false;
        return Count() - 1;
    }
    void Insert(int index, std::unique_ptr<T> item)
    {
        m_items.insert(index, item.release());
        m_inOrder = false;
    }
    // Frees the item at index and removes it.
    void Delete(int index) { delete m_items.takeAt(index); }
    // Removes the item at index and hands it to the caller.
    std::unique_ptr<T> Extract(int index) { return std::unique_ptr<T>(m_items.takeAt(index)); }

    typename QList<T *>::const_iterator begin() const { return m_items.cbegin(); }
    typename QList<T *>::const_iterator end() const { return m_items.cend(); }

private:
    int insertionIndex(const T &item) const
    {
        // While every item came through AddSorted the list is ordered by
        // Compare, so "first b with Compare(item, b) < 0" is a partition point
        // and a binary search finds the same index as the walk from the start.
        // Lists of thousands of runners are built this way.
        if (m_inOrder) {
            int lo = 0, hi = Count();
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (Compare(item, *m_items.at(mid)) < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        }
        for (int i = 0; i < Count(); ++i)
            if (Compare(item, *m_items.at(i)) < 0)
                return i;
        return Count();
    }

    QList<T *> m_items;
    bool m_inOrder = true;
};

// An id with a time, ordered by time and then by id.
struct TZeitSort
{
    std::int32_t Id = 0;
    std::int32_t Zeit = 0;
};

class TZeitSortList : public TDWSortedList<TZeitSort>
{
public:
    int Compare(const TZeitSort &a, const TZeitSort &b) const override
    {
        if (a.Zeit != b.Zeit)
            return a.Zeit < b.Zeit ? -1 : 1;
        if (a.Id != b.Id)
            return a.Id < b.Id ? -1 : 1;
        return 0;
    }

    virtual int AddZeit(std::int32_t id, std::int32_t zeit)
    {
        return AddSorted(std::make_unique<TZeitSort>(TZeitSort{id, zeit}));
    }
};
