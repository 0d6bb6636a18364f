// The export of every administration (kelvra-export --administrations all): a row for each archived
// administration of an examinee and one for his current answers, numbered and dated, read back by R's
// haven; on the files and on a server.
#include "ExamineeExport.h"
#include "ExamineeStore.h"
#include "ProgramFolder.h"
#include "Readers.h"

#include <QtTest>

namespace {
const QChar CellSep(0x241F);
const QChar RowSep(0x241E);

Particulars Person(const QString& code, const QString& date)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("مريم");
    p.LName = QStringLiteral("کريمي");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Taahol = QStringLiteral("مجرد");
    p.Tahsil = QStringLiteral("ليسانس");
    p.Date = date;
    p.Group = QStringLiteral("A");
    return p;
}

// Each variable of a .sav as haven reads it: its values in row order (NA for missing).
QHash<QString, QStringList> Variables(const QString& path, QString* error)
{
    const Readers::Output read = Readers::HavenCells(path);
    *error = read.ok ? QString() : read.error;
    QHash<QString, QStringList> out;
    for (const QString& line : read.text.split(RowSep, Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() >= 5)
            out.insert(parts[0], parts[4].split(CellSep));
    }
    return out;
}
} // namespace

class TestExportAdministrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Examinee 7 answered once with times, was archived and answered again; 12 answered once. By code as
    // text, then administration: 12, then 7's archived administration, then his current one.
    void everyAdministrationReadInR()
    {
        ProgramFolder folder;
        ExamineeStore store;
        QVERIFY(store.create(Person(QStringLiteral("7"), QStringLiteral("1402/03/04"))).ok());
        QVERIFY(store.create(Person(QStringLiteral("12"), QStringLiteral("1402/05/06"))).ok());
        const ItemTimes spent{{1, 1125}, {2, 1125}, {3, 3000}};
        QVERIFY(store.saveAnswers(QStringLiteral("7"), {{1, StoredAnswer::rated(5)}, {10, StoredAnswer::rated(6)}},
                                  nullptr, &spent)
                    .ok());
        const ResultOf<int> archived = store.archiveAdministration(QStringLiteral("7"));
        QVERIFY2(archived.ok(), qPrintable(archived.message()));
        QCOMPARE(archived.value(), 1);
        QVERIFY(store.saveAnswers(QStringLiteral("7"), {{1, StoredAnswer::rated(2)}}).ok());
        QVERIFY(store.saveAnswers(QStringLiteral("12"), {{1, StoredAnswer::zero()}}).ok());
        const QString archivedDate = store.administrations(QStringLiteral("7")).value().value(0).date;
        QVERIFY(!archivedDate.isEmpty());

        const QString all = folder.file(QStringLiteral("all.sav"));
        const Export::ExportOutcome outcome =
            Export::ExportExaminees(store, Export::Format::Sav, all, ExamineeFilter(), {}, false, true);
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.message()));
        QCOMPARE(outcome.rows, 3);
        QString error;
        const QHash<QString, QStringList> read = Variables(all, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(read.value("Code"), (QStringList{"12", "7", "7"}));
        QCOMPARE(read.value("Administration"), (QStringList{"1", "1", "2"}));
        QCOMPARE(read.value("AdministrationDate"), (QStringList{"1402/05/06", archivedDate, ""}));
        QCOMPARE(read.value("Q1"), (QStringList{"0", "5", "2"}));
        QCOMPARE(read.value("Q10"), (QStringList{"NA", "6", "NA"}));
        QCOMPARE(read.value("ab"), (QStringList{"NA", "6", "NA"}));
        QCOMPARE(read.value("MedianSeconds"), (QStringList{"NA", "1.13", "NA"}));
        QCOMPARE(read.value("FastItems"), (QStringList{"NA", "2", "NA"}));

        // By default the current answers alone, without the two columns, as before.
        const QString current = folder.file(QStringLiteral("current.sav"));
        QVERIFY(Export::ExportExaminees(store, Export::Format::Sav, current, ExamineeFilter()).result.ok());
        const QHash<QString, QStringList> now = Variables(current, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(now.value("Code"), (QStringList{"12", "7"}));
        QCOMPARE(now.value("Q1"), (QStringList{"0", "2"}));
        QVERIFY(!now.contains("Administration"));

        // The codebook beside it names the two columns after Group.
        const Readers::Output codebook = Readers::CsvCells(Export::CodebookBeside(all));
        QVERIFY2(codebook.ok, qPrintable(codebook.error));
        QStringList names;
        for (const QString& row : codebook.text.split(RowSep))
            names << row.split(CellSep).first();
        const int group = int(names.indexOf("Group"));
        QCOMPARE(names.mid(group + 1, 2), (QStringList{"Administration", "AdministrationDate"}));
    }
};

QTEST_GUILESS_MAIN(TestExportAdministrations)
#include "test_exportadministrations.moc"
