#include "ExamineeStore.h"

#include <QHash>

namespace {
// The examinees this program holds, and for whom.
QHash<QString, ExamineeStore::Holder>& held()
{
    static QHash<QString, ExamineeStore::Holder> h;
    return h;
}

// The first key of the server's advisory locks that stand for an examinee held; the second is his code's
// hash. A collision of two codes' hashes only makes one wait for the other.
const QString TryLock = QStringLiteral("SELECT pg_try_advisory_lock(1264937078, hashtext(?))");
const QString Unlock = QStringLiteral("SELECT pg_advisory_unlock(1264937078, hashtext(?))");
// Taken for the rest of a write's transaction: while it is open no workstation can begin to hold him, and
// it is refused while one holds him (this connection's own holds are the register's to tell).
const QString TryLockToCommit = QStringLiteral("SELECT pg_try_advisory_xact_lock(1264937078, hashtext(?))");

QString heldMessage(ExamineeStore::Holder by)
{
    return by == ExamineeStore::Holder::Tablet
               ? QStringLiteral("پاسخ هاي اين آزمودني اکنون روي تبلت يا گوشي داده مي شود؛ تا پايان آن جلسه نمي توان آنها را نوشت.")
               : QStringLiteral("پاسخنامه اين آزمودني اکنون در رايانه اي باز است؛ تا بسته شدن آن نمي توان جلسه اي براي او باز کرد.");
}
} // namespace

Result ExamineeStore::hold(const QString& code, Holder holder)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    if (auto it = held().constFind(code); it != held().cend())
        return Result::failure(FailureKind::Busy, heldMessage(*it));
    if (m_db->sharedByWorkstations()) {
        QVector<QVariant> row;
        if (Result r = m_db->read(TryLock, {code}, &row); !r)
            return r;
        if (row.isEmpty() || !row.at(0).toBool())
            // Held elsewhere; which of the two holds him there is not known here.
            return Result::failure(FailureKind::Busy,
                                   QStringLiteral("پاسخ هاي اين آزمودني اکنون در رايانه ديگري يا روي تبلتي نوشته مي شود."));
    }
    held().insert(code, holder);
    return Result::success();
}

void ExamineeStore::letGo(const QString& code, Holder holder)
{
    auto it = held().find(code);
    if (it == held().end() || *it != holder)
        return;
    held().erase(it);
    if (m_db && m_db->sharedByWorkstations()) {
        QVector<QVariant> row;
        // A connection that is gone took the lock with it.
        (void)m_db->read(Unlock, {code}, &row);
    }
}

Result ExamineeStore::refuseWhileHeld(const QString& code, const QString& refused)
{
    if (auto it = held().constFind(code); it != held().cend())
        return Result::failure(
            FailureKind::Busy,
            (*it == Holder::Tablet
                 ? QStringLiteral("پاسخ هاي اين آزمودني اکنون روي تبلت يا گوشي باز است و داده مي شود؛ تا پايان آن جلسه نمي توان %1.")
                 : QStringLiteral("پاسخنامه اين آزمودني اکنون باز است و پاسخ هايش در آن نوشته مي شود؛ تا بسته شدن آن نمي توان %1."))
                .arg(refused));
    if (m_db->sharedByWorkstations()) {
        QVector<QVariant> row;
        if (Result r = m_db->read(TryLockToCommit, {code}, &row); !r)
            return r;
        if (row.isEmpty() || !row.at(0).toBool())
            return Result::failure(
                FailureKind::Busy,
                QStringLiteral("پاسخ هاي اين آزمودني اکنون در رايانه ديگري باز است، روي تبلت يا گوشي يا در پاسخنامه؛ تا بسته شدن آن نمي توان %1.")
                    .arg(refused));
    }
    return Result::success();
}
