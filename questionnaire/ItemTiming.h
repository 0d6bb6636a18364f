#pragma once

#include <QMap>
#include <QtGlobal>

#include <functional>

// The time an examinee spends on each item of an on-screen run: from the item shown to his answer, summed
// over his visits to it. A visit that ends without an answer adds nothing; within one visit the last
// answer counts. Knows no window: the test window tells it what is shown and answered.
class ItemTiming
{
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    using Times = QMap<int, qint64>; // item -> milliseconds

    ItemTiming();

    // Item n is shown now; the visit before it ends.
    void show(int item);
    // The item shown is answered now.
    void answered();
    // The visit ends with nothing shown (the run parked or over).
    void leave();
    // The times gathered so far, the answered part of the visit on screen included (that visit goes on
    // from now), and forgets them: they are the caller's to save.
    Times take();
    // Times taken that could not be saved, to be taken again with the next.
    void giveBack(const Times& times);
    // Forgets everything: a new run.
    void reset();

    // The clock every timing reads; a steady clock unless set. For tests, which cannot wait for seconds.
    static void setClock(Clock clock);

private:
    void endVisit();
    static qint64 now();

    Times m_spent;
    int m_item = 0;
    qint64 m_shownAt = 0;
    qint64 m_answeredAt = -1;
};
