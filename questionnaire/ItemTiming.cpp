/*
 * Sums answering time per item from three marks: the item on screen, when it was shown and when it
 * was last answered (-1 until then). Changing item, leaving and taking the times close an answered
 * visit through endVisit, which does the adding.
 */
#include "ItemTiming.h"

#include <QElapsedTimer>

namespace {
ItemTiming::Clock& clockInUse()
{
    static ItemTiming::Clock clock;
    return clock;
}
} // namespace

ItemTiming::ItemTiming() = default;

qint64 ItemTiming::now()
{
    if (const ItemTiming::Clock& clock = clockInUse())
        return clock();
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

void ItemTiming::setClock(Clock clock)
{
    clockInUse() = std::move(clock);
}

void ItemTiming::endVisit()
{
    if (m_item > 0 && m_answeredAt >= m_shownAt)
        m_spent[m_item] += m_answeredAt - m_shownAt;
    m_answeredAt = -1;
}

void ItemTiming::show(int item)
{
    endVisit();
    m_item = item;
    m_shownAt = now();
}

void ItemTiming::answered()
{
    if (m_item > 0)
        m_answeredAt = now();
}

void ItemTiming::leave()
{
    endVisit();
    m_item = 0;
}

ItemTiming::Times ItemTiming::take()
{
    // What the visit on screen has counted goes now; an answer changed later in it counts from here.
    if (m_item > 0 && m_answeredAt >= 0) {
        // Shown at 1000, answered at 4000 and taken at 5000 gives 3000; a new answer at 7000 then
        // adds 2000, not 6000.
        endVisit();
        m_shownAt = now();
    }
    Times out;
    out.swap(m_spent);
    return out;
}

void ItemTiming::giveBack(const Times& times)
{
    // Added rather than assigned, since an item may have gathered new time after take.
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        m_spent[it.key()] += it.value();
}

void ItemTiming::reset()
{
    m_spent.clear();
    m_item = 0;
    m_answeredAt = -1;
}
