/*
 * Moves the reading of another RecordReader to a worker thread and hands its records to the caller
 * in the same order. The worker copies records into batches and queues them under a lock; next()
 * takes a batch off the queue and then serves its records without locking. One condition variable
 * serves both sides: the worker waits while the queue is full, the caller while it is empty. How
 * the reading ended travels in the last batch, so an error surfaces only after the records before
 * it.
 */
#include "ReadAhead.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Records read one after another: their fields' bytes, where each field ends, how many fields and the
// line of each record; and, for the last batch, how the reading ended.
struct Batch
{
    QByteArray bytes;
    QVector<qsizetype> ends;
    QVector<int> counts;
    QVector<qint64> lines;
    RecordReader::Step last = RecordReader::Step::Record; // End or Malformed after the last record
    QString error;
    qint64 expected = -1;
};

// At most 4 batches of 256 records wait in the queue, 1024 in all, besides the one being filled
// and the one being handed out.
constexpr int BatchRecords = 256;
constexpr size_t BatchesAhead = 4;

} // namespace

struct ReadAhead::Shared
{
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Batch> ready;
    bool stopping = false;
    std::thread worker;

    // Touched by the caller's thread alone, so next() reads these without the lock.
    Batch current;
    int record = 0;        // the next record of current
    qsizetype field = 0;   // its first field's place in current.ends
    bool finished = false; // the last batch handed over
};

ReadAhead::ReadAhead(std::unique_ptr<RecordReader> reader) : m_reader(std::move(reader)), d(std::make_unique<Shared>())
{
    start();
}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::start()
{
    d->stopping = false;
    d->finished = false;
    d->ready.clear();
    d->current = Batch();
    d->record = 0;
    d->field = 0;
    RecordReader* reader = m_reader.get();
    Shared* s = d.get();
    s->worker = std::thread([reader, s] {
        for (bool more = true; more;) {
            Batch batch;
            while (batch.lines.size() < BatchRecords) {
                const Step step = reader->next();
                if (step != Step::Record) {
                    batch.last = step;
                    batch.error = reader->error();
                    more = false;
                    break;
                }
                const QVector<QByteArrayView>& fields = reader->fields();
                for (const QByteArrayView f : fields) {
                    batch.bytes.append(f.data(), f.size());
                    batch.ends.push_back(batch.bytes.size());
                }
                batch.counts.push_back(int(fields.size()));
                batch.lines.push_back(reader->line());
            }
            // Asked on the worker, which alone uses the reader while it runs; the caller gets the
            // figure with the batch.
            batch.expected = reader->expectedRecords();
            std::unique_lock<std::mutex> held(s->lock);
            s->changed.wait(held, [s] { return s->stopping || s->ready.size() < BatchesAhead; });
            if (s->stopping)
                return;
            s->ready.push_back(std::move(batch));
            s->changed.notify_all();
        }
    });
}

void ReadAhead::stop()
{
    if (!d->worker.joinable())
        return;
    {
        // Set under the lock, or the worker could test stopping just before the change and then
        // sleep through the notification.
        const std::lock_guard<std::mutex> held(d->lock);
        d->stopping = true;
    }
    d->changed.notify_all();
    d->worker.join();
}

RecordReader::Step ReadAhead::next()
{
    m_fields.clear();
    // A loop, since the last batch may hold no record: with exactly 256 records the first batch is
    // full and the second carries only End.
    while (d->record >= d->current.lines.size()) {
        if (d->finished) {
            if (d->current.last == Step::Malformed)
                m_error = d->current.error;
            return d->current.last;
        }
        std::unique_lock<std::mutex> held(d->lock);
        d->changed.wait(held, [this] { return !d->ready.empty(); });
        d->current = std::move(d->ready.front());
        d->ready.pop_front();
        d->changed.notify_all();
        held.unlock();
        d->record = 0;
        d->field = 0;
        d->finished = d->current.last != Step::Record;
        m_expected = d->current.expected;
    }
    const Batch& b = d->current;
    const int count = b.counts[d->record];
    qsizetype from = d->field ? b.ends[d->field - 1] : 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = b.ends[d->field + i];
        m_fields.push_back(QByteArrayView(b.bytes.constData() + from, end - from));
        from = end;
    }
    m_line = b.lines[d->record];
    d->field += count;
    ++d->record;
    return Step::Record;
}

void ReadAhead::rewind()
{
    // The worker must be joined before the inner reader is rewound, or two threads would use it at
    // once. Batches not yet handed out are dropped by start().
    stop();
    m_fields.clear();
    m_error.clear();
    m_reader->rewind();
    start();
}
