#include "LogoStore.h"

#include "Catalogue.h"
#include "LeftToRight.h"
#include "Logo.h"
#include "StoreFailure.h"

#include <QDir>
#include <QFileInfo>

LogoStore::LogoStore(const QString& programDir)
    : m_fileName(QDir(programDir).absoluteFilePath(Logo::DatabaseFile)), m_test(m_fileName, Logo::Table)
{
}

Result LogoStore::open()
{
    // The tool only ever writes into the clinic's own file; Kelvra makes it on its first start.
    if (!QFileInfo(ResolvePath(m_fileName)).isFile())
        return Result::failure(FailureKind::NotFound, QStringLiteral("فايل %1 در پوشه برنامه نيست:\n%2\nتا اين فايل نباشد آرم ذخيره "
                                              "نمي شود؛ برنامه Kelvra آن را در اولين اجرا مي سازد.")
                                   .arg(Logo::DatabaseFile, LeftToRightPiece(QDir::toNativeSeparators(m_fileName))));
    const Result r = m_test.open();
    if (!r)
        return failed(r);
    if (m_test.column(Logo::Field) < 0) {
        m_test.close();
        return Result::failure(
            FailureKind::Damaged, QStringLiteral("جدول %1 فايل %2 فيلد %3 را ندارد.")
                .arg(Logo::Table, LeftToRightPiece(QDir::toNativeSeparators(ResolvePath(m_fileName))),
                     Logo::Field));
    }
    return Result::success();
}

Result LogoStore::failed(const Result& why) const
{
    // The file as found, which may be spelt sample.mdb, kept left to right in the Persian message.
    const QString file = LeftToRightPiece(QDir::toNativeSeparators(ResolvePath(m_fileName)));
    // Worded for the tool's window; the kind stays the one the store found.
    if (HeldByAnotherConnection(why))
        return why.reworded(
            QStringLiteral("فايل %1 در دست برنامه ديگري (مانند Kelvra) بود و در چند ثانيه آزاد "
                           "نشد؛ آرم ذخيره نشد و آرم قبلي به جاي خود ماند. چند لحظه بعد "
                           "دوباره ذخيره کنيد.")
                .arg(file));
    if (!isOpen())
        return why.reworded(QStringLiteral("فايل %1 باز نشد؛ بانک اطلاعات آرم نيست يا آسيب ديده است:\n%2")
                                   .arg(file, why.message()));
    return why.reworded(
        QStringLiteral("آرم در فايل %1 ذخيره نشد و آرم قبلي به جاي خود ماند:\n%2").arg(file, why.message()));
}

Result LogoStore::store(const QByteArray& bytes)
{
    if (!isOpen()) {
        const Result opened = open();
        if (!opened)
            return opened;
    }
    // Read afresh: the row as stored now, whatever another program committed since.
    Result r = m_test.moveFirst();
    if (!r)
        return failed(r);
    if (m_test.noCurrentRow())
        m_test.addNew();
    if (!m_test.setField(Logo::Field, bytes))
        return failed(Result::failure(FailureKind::Damaged, QStringLiteral("no field %1").arg(Logo::Field)));
    r = m_test.commit();
    if (!r) {
        // Nothing of the failed write stays pending for the next store.
        (void)m_test.moveFirst();
        return failed(r);
    }
    return Result::success();
}
