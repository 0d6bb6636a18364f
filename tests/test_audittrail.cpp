// The audit trail: every write of the examinee store and of the item editor leaves exactly its rows, in
// the same transaction as the change; a chain edited, cut or added to from outside (the sqlite3 command)
// is found by the start's check and by kelvra-export; the history window shows an examinee's rows; the
// upgrade step brings a file of the version before to the trail.
#include "AuditTrail.h"
#include "BackupCheck.h"
#include "Catalogue.h"
#include "Child.h"
#include "Database.h"
#include "ExamineeStore.h"
#include "FrmCode.h"
#include "FrmHistory.h"
#include "ProgramFolder.h"
#include "SchemaUpgrade.h"
#include "SolarCalendar.h"
#include "TableView.h"
#include "Unversioned.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");
const QString Items = QStringLiteral("kelvra.adz");

// Fills seven particulars, and each one given leaves a row of its own in the trail. A registration
// is therefore seven rows and a deletion seven more; the counts 7, 8, 9, 10 and 16 in the tests
// rest on that, so a field added here changes them.
Particulars examinee(const QString& code)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("Sara");
    p.LName = QStringLiteral("Karimi");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Date = QStringLiteral("1402/08/05");
    p.Group = QStringLiteral("B");
    return p;
}

// The rows of a file's trail as Action|Code|Field|Old|New, NULL as "~", in order.
QStringList trail(const QString& file = Db2)
{
    // In SQL, joining NULL to a text gives NULL, so without ifnull one empty column would swallow
    // the whole row. The "~" also keeps NULL apart from an empty text, which shows as nothing
    // between the bars.
    return ProgramFolder::column(
        file, "SELECT Action||'|'||ifnull(Code,'~')||'|'||ifnull(Field,'~')||'|'||ifnull(Old,'~')||'|'||"
              "ifnull(New,'~') FROM AuditLog ORDER BY ID");
}

// Every row of the three examinee tables, as another program reads them.
QStringList examineeRows()
{
    // The result is compared before and after a refused change. quote() keeps the kinds of value
    // apart: NULL, '34' as text and 34 as a number all read differently.
    QStringList rows;
    for (const char* table : {"IDE", "Answer", "B2"})
        rows << ProgramFolder::column(Db2, QStringLiteral("SELECT quote(Code)||quote(\"Group\") FROM \"%1\" "
                                                          "ORDER BY rowid")
                                               .arg(QLatin1String(table)));
    rows << ProgramFolder::column(Db2, "SELECT quote(FName)||quote(Sen) FROM IDE ORDER BY rowid");
    // The double quotes make "1" and "102" names of columns; in single quotes they would be plain
    // texts, the same for any contents.
    rows << ProgramFolder::column(Db2, "SELECT quote(\"1\")||quote(\"102\") FROM Answer ORDER BY rowid");
    rows << ProgramFolder::column(Db2, "SELECT quote(\"103\")||quote(\"205\") FROM B2 ORDER BY rowid");
    return rows;
}

// Runs the sqlite3 command on a file, as someone outside Kelvra would; its exit status.
int runSqlite3(const QString& file, const QString& sql)
{
    QProcess p;
    // The arguments go to the program as a list, with no shell between, so the quotes and
    // semicolons in the SQL need no escaping. A command that cannot start, takes over 30 seconds
    // or crashes gives -1, which stays apart from an exit code of 0.
    p.start(QStringLiteral("sqlite3"), {file, sql});
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct Run
{
    // Stays -1 unless the tool ended normally, so a tool that never started or ran out of time
    // matches none of the expected statuses 0, 1 and 2.
    int status = -1;
    QString out;
    QString err;
};

Run exportTool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(KELVRA_EXPORT_EXE), arguments);
    Run run;
    if (!p.waitForFinished(60000))
        return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Builds the changes for a save from item numbers and texts. An empty text takes an answer away
// and is recorded as NULL, while "0" is an answer like the others.
AnswerChanges answers(std::initializer_list<std::pair<int, const char*>> given)
{
    AnswerChanges changes;
    for (const auto& [item, text] : given)
        changes.insert(item, StoredAnswer::fromText(QString::fromUtf8(text)));
    return changes;
}
} // namespace

// Each test starts from the nine rows init() leaves in the examinee file: IDs 1 to 7 for the
// registration of examinee 7, 8 for his answer to item 1 and 9 for his answer to item 150. The
// expected row numbers and counts are reckoned from there.
class TestAuditTrail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>();
        m_store = std::make_unique<ExamineeStore>();
        QVERIFY(m_store->create(examinee(QStringLiteral("7"))));
        QVERIFY(m_store->saveAnswers(QStringLiteral("7"), answers({{1, "3"}, {150, "5"}})));
    }
    void cleanup()
    {
        // The reverse of init(): the store goes first, so that it does not outlive the folder its
        // files are in.
        m_store.reset();
        m_folder.reset();
    }

    void everyChangeLeavesItsRows_data();
    void everyChangeLeavesItsRows();
    void failedChangeLeavesNoRows_data();
    void failedChangeLeavesNoRows();
    void deletionRowsOutliveTheExaminee();
    void historyFollowsCodeChanges();
    void itemEditorTextsHaveTheirOwnTrail();
    void hashIsTheDescribedEncoding();
    void brokenChainFound_data();
    void brokenChainFound();
    void holdingChainSaysOneLine();
    void trailExported_data();
    void trailExported();
    void historyWindowFromTheList();
    void historyColumnsFitLongValues();
    void upgradeFromVersionOne();

private:
    // Declared before the store, so that even without cleanup() the store is destroyed first.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ExamineeStore> m_store;
};

void TestAuditTrail::everyChangeLeavesItsRows_data()
{
    // The number picks a case in everyChangeLeavesItsRows(). The expected rows are the whole
    // trail, so each list begins with the nine of init() and also proves that the change left
    // those untouched.
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("rows");
    // What init left: a registration (code first, then each particular given) and two answers.
    const QStringList registered = {"create|7|Code|~|7",          "create|7|FName|~|Sara", "create|7|LName|~|Karimi",
                                    "create|7|Jens|~|زن",         "create|7|Sen|~|34",     "create|7|Date|~|1402/08/05",
                                    "create|7|Group|~|B",         "answer|7|1|~|3",        "answer|7|150|~|5"};
    QTest::newRow("nothing more") << 0 << registered;
    QTest::newRow("two particulars changed, one emptied")
        << 1 << registered + QStringList{"change|7|FName|Sara|Mina", "change|7|Date|1402/08/05|~"};
    // The row is filed under the new code and keeps the old one in Old. The nine earlier rows stay
    // under 7, which is why history() has to follow the code row back.
    QTest::newRow("a new code") << 2 << registered + QStringList{"code|9|Code|7|9"};
    // An answer saved as it was leaves no row; unanswering one is a row to NULL.
    QTest::newRow("answers on the sheet")
        << 3 << registered + QStringList{"answer|7|1|3|0", "answer|7|150|5|~", "answer|7|205|~|6"};
    // The code row comes first, so the particular and the answer that follow are already filed
    // under 9. Item 1 is sent as "3", which it was, and leaves no row.
    QTest::newRow("particulars, code and answers at once (the test window)")
        << 4 << registered + QStringList{"code|9|Code|7|9", "change|9|LName|Karimi|Rahimi", "answer|9|2|~|4"};
    // Each particular's last value is kept in Old. The two answers get no deletion rows, so the
    // trail grows from 9 rows to 16 and not to 18.
    QTest::newRow("deletion records what was removed")
        << 5
        << registered + QStringList{"delete|7|Code|7|~",          "delete|7|FName|Sara|~", "delete|7|LName|Karimi|~",
                                    "delete|7|Jens|زن|~",         "delete|7|Sen|34|~",     "delete|7|Date|1402/08/05|~",
                                    "delete|7|Group|B|~"};
    // A settled second typing: the paper's value where the typings differed, then the verification.
    QTest::newRow("a second typing settled")
        << 6 << registered + QStringList{"answer|7|1|3|4", "verify|7|Mismatches|~|2"};
    // An answer changed after that voids the verification, and the trail says so.
    QTest::newRow("a verified sheet changed")
        << 7
        << registered + QStringList{"answer|7|1|3|4", "verify|7|Mismatches|~|2", "unverify|7|Mismatches|2|~",
                                    "answer|7|1|4|5"};
}

void TestAuditTrail::everyChangeLeavesItsRows()
{
    QFETCH(int, change);
    QFETCH(QStringList, rows);
    const QString code = QStringLiteral("7");
    Particulars p = examinee(code);
    // Change 0 matches no case, so the trail is compared just as init() left it.
    switch (change) {
    case 1:
        p.FName = QStringLiteral("Mina");
        // An emptied date is expected as NULL in New, not as an empty text.
        p.Date.clear();
        QVERIFY(m_store->update(code, p));
        break;
    case 2:
        QVERIFY(m_store->changeCode(code, QStringLiteral("9")));
        break;
    case 3:
        // Item 1 goes from 3 to 0, item 150 from 5 to NULL and item 205 from NULL to 6. Item 2 had
        // no answer and gets none, so four items sent leave three rows.
        QVERIFY(m_store->saveAnswers(code, answers({{1, "0"}, {2, ""}, {150, ""}, {205, "6"}})));
        break;
    case 4:
        p.Code = QStringLiteral("9");
        p.LName = QStringLiteral("Rahimi");
        QVERIFY(m_store->update(code, p, answers({{1, "3"}, {2, "4"}})));
        break;
    case 5:
        QVERIFY(m_store->remove(code));
        break;
    case 6:
        // Item 150 is typed as 5 again and leaves no answer row; item 1 goes from 3 to 4. The 2
        // recorded under Mismatches is the number passed in here, not a count of the answers that
        // changed.
        QVERIFY(m_store->settleSecondEntry(code, answers({{1, "4"}, {150, "5"}}), 2));
        break;
    case 7:
        QVERIFY(m_store->settleSecondEntry(code, answers({{1, "4"}, {150, "5"}}), 2));
        // The voiding is expected before the answer that caused it, with the lost count 2 in Old,
        // so the trail never shows a changed answer under a verification still standing.
        QVERIFY(m_store->saveAnswers(code, answers({{1, "5"}})));
        break;
    }
    QCOMPARE(trail(), rows);
    // Each row carries when, where and who; the chain holds.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM AuditLog WHERE At GLOB '20[0-9][0-9]-*T*Z' AND "
                                        "Workstation <> '' AND User <> '' AND length(Hash) = 64"),
             QStringList{QString::number(rows.size())});
    // The result has two levels: it is false when the check could not be made, and its value is
    // set when a break was found. The first has to be tested before the second is read.
    const auto checked = AuditChain::check(m_folder->file(Db2));
    QVERIFY(checked);
    QVERIFY(!checked.value());
}

void TestAuditTrail::failedChangeLeavesNoRows_data()
{
    // Goes into CREATE TRIGGER after the trigger's name, so it says when, on which action and on
    // which table a write is refused.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("change");
    // The change's own write refused half way, and the trail's write refused after the change was written.
    QTest::newRow("registration, answer row refused") << "BEFORE INSERT ON B2" << 0;
    QTest::newRow("registration, trail refused") << "BEFORE INSERT ON AuditLog" << 0;
    QTest::newRow("particulars, trail refused") << "BEFORE INSERT ON AuditLog" << 1;
    QTest::newRow("new code, second half refused") << "BEFORE UPDATE ON B2" << 2;
    QTest::newRow("answers, second half refused") << "BEFORE UPDATE ON B2" << 3;
    QTest::newRow("answers, trail refused") << "BEFORE INSERT ON AuditLog" << 3;
    QTest::newRow("deletion, last row refused") << "BEFORE DELETE ON Answer" << 4;
    QTest::newRow("deletion, trail refused") << "BEFORE INSERT ON AuditLog" << 4;
}

void TestAuditTrail::failedChangeLeavesNoRows()
{
    QFETCH(QString, trigger);
    QFETCH(int, change);
    const QStringList before = trail();
    const QStringList rows = examineeRows();
    // Closed so that the store's connection is out of the way while another one changes the
    // schema. The store opens the file again at its next call.
    m_store->close();
    // RAISE(ABORT) undoes just the statement that met the trigger and leaves the transaction open
    // with its earlier statements in place. The rows can match again below only if the store
    // itself rolls the rest back.
    QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("CREATE TRIGGER full %1 BEGIN SELECT RAISE(ABORT, 'disk is "
                                                    "full'); END")
                                         .arg(trigger)));
    Particulars p = examinee(QStringLiteral("7"));
    // Starts as a success, so a change number without a case fails at the check below instead of
    // passing unnoticed.
    Result r = Result::success();
    switch (change) {
    case 0:
        r = m_store->create(examinee(QStringLiteral("8")));
        break;
    case 1:
        p.FName = QStringLiteral("Mina");
        r = m_store->update(QStringLiteral("7"), p);
        break;
    case 2:
        r = m_store->changeCode(QStringLiteral("7"), QStringLiteral("9"));
        break;
    case 3:
        r = m_store->saveAnswers(QStringLiteral("7"), answers({{1, "6"}, {150, "1"}}));
        break;
    case 4:
        r = m_store->remove(QStringLiteral("7"));
        break;
    }
    QVERIFY(!r);
    m_store->close();
    // The trigger must be gone before the last save, which writes to the trail as well and would
    // be refused by a trigger on AuditLog.
    QVERIFY(ProgramFolder::exec(Db2, "DROP TRIGGER full"));
    QCOMPARE(examineeRows(), rows);
    QCOMPARE(trail(), before);
    // Nothing of the failed change's numbering is left either: the next row follows on.
    QVERIFY(m_store->saveAnswers(QStringLiteral("7"), answers({{3, "2"}})));
    // Had the failed change used up an ID, the new row would stand after a gap, and the check
    // would report missing rows.
    QVERIFY(!AuditChain::check(m_folder->file(Db2)).value());
}

// A deleted examinee's rows stay; a newcomer under his code has a history of his own.
void TestAuditTrail::deletionRowsOutliveTheExaminee()
{
    QVERIFY(m_store->remove(QStringLiteral("7")));
    QCOMPARE(m_store->exists(QStringLiteral("7")).value(), false);
    // Nine rows of init() and seven of the deletion.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM AuditLog WHERE Code = '7'"), QStringList{"16"});
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM AuditLog WHERE Code = '7' AND Action = 'delete'"),
             QStringList{"7"});
    QVERIFY(m_store->create(examinee(QStringLiteral("7"))));
    const auto history = m_store->history(QStringLiteral("7"));
    QVERIFY(history);
    // Code 7 now has 23 rows in the trail: 16 of the deleted examinee and 7 of the newcomer.
    // History must stop at the deletion and give the last seven.
    QCOMPARE(history.value().size(), 7);
    // The history runs from newest to oldest, so last() is the first row the registration wrote.
    QCOMPARE(history.value().last().action, AuditAction::Create);
    QCOMPARE(history.value().last().field, QStringLiteral("Code"));
}

void TestAuditTrail::historyFollowsCodeChanges()
{
    // 7 becomes 9; another examinee then takes 7.
    QVERIFY(m_store->changeCode(QStringLiteral("7"), QStringLiteral("9")));
    QVERIFY(m_store->saveAnswers(QStringLiteral("9"), answers({{4, "2"}})));
    QVERIFY(m_store->create(examinee(QStringLiteral("7"))));
    QVERIFY(m_store->saveAnswers(QStringLiteral("7"), answers({{5, "1"}})));

    // Rows filed under 7 before the code change belong to today's 9, and those after it to the
    // newcomer. That gives 9 eleven rows: the answer to item 4, the code row, two answers and
    // seven of the registration.
    const auto nine = m_store->history(QStringLiteral("9"));
    QVERIFY(nine);
    QStringList seen;
    for (const AuditRecord& r : nine.value())
        seen << r.action + QLatin1Char('|') + r.field + QLatin1Char('|') + r.newValue;
    QCOMPARE(seen, (QStringList{"answer|4|2", "code|Code|9", "answer|150|5", "answer|1|3", "create|Group|B",
                                "create|Date|1402/08/05", "create|Sen|34", "create|Jens|زن", "create|LName|Karimi",
                                "create|FName|Sara", "create|Code|7"}));
    const auto seven = m_store->history(QStringLiteral("7"));
    QVERIFY(seven);
    // Seven rows of his registration and one answer. More than that would mean that the earlier
    // holder's rows were mixed in.
    QCOMPARE(seven.value().size(), 8);
    QCOMPARE(seven.value().first().field, QStringLiteral("5"));
    QVERIFY(seven.value().first().id > seven.value().last().id);
}

void TestAuditTrail::itemEditorTextsHaveTheirOwnTrail()
{
    // The old text is read before the edit, since the row expected in the trail must carry it in
    // Old.
    const QString before = ProgramFolder::column(Items, "SELECT QU FROM QUS WHERE code = '5'").value(0);
    {
        TableView view(Items, QStringLiteral("QUS"));
        QVERIFY(view.open());
        QVERIFY(view.setFilter(QStringLiteral("code"), QStringLiteral("5")));
        QVERIFY(view.setField(QStringLiteral("QU"), QStringLiteral("متن تازه")));
        // The code given here is what the row carries in its Code column; the field's name QU goes
        // into Field.
        QVERIFY(view.commitAudited(QStringLiteral("5")));

        // A trail that cannot be written keeps the text from being written too.
        QVERIFY(ProgramFolder::exec(Items, "CREATE TRIGGER full BEFORE INSERT ON AuditLog BEGIN SELECT "
                                           "RAISE(ABORT, 'disk is full'); END"));
        QVERIFY(view.setField(QStringLiteral("QU"), QStringLiteral("متن سوم")));
        QVERIFY(!view.commitAudited(QStringLiteral("5")));
        // The refused text stays in the view as an unsaved edit, so it is not lost to the person
        // typing.
        QVERIFY(view.isDirty());
    }
    QVERIFY(ProgramFolder::exec(Items, "DROP TRIGGER full"));
    QCOMPARE(ProgramFolder::column(Items, "SELECT QU FROM QUS WHERE code = '5'"), QStringList{"متن تازه"});
    // One row for two commits: the refused one left neither its text nor a row.
    QCOMPARE(trail(Items), QStringList{"change|5|QU|" + before + "|متن تازه"});
    QVERIFY(!AuditChain::check(m_folder->file(Items)).value());
    // The examinee file's trail is its own.
    QCOMPARE(trail().size(), 9);
}

// Anyone may verify a file's chain from the description in docs/audit-trail.md: SHA-256 over the previous hash and the
// fields, each marked for NULL and length-prefixed, as QCryptographicHash computes it.
void TestAuditTrail::hashIsTheDescribedEncoding()
{
    // Row 2 is the first name of the registration, which is why the action, code, field and values
    // can be written out below. Splitting into five cells holds as long as no workstation or user
    // name contains a bar.
    const QStringList row = ProgramFolder::column(
        Db2, "SELECT quote(ID)||'|'||At||'|'||Workstation||'|'||User||'|'||Hash FROM AuditLog WHERE ID = 2");
    const QStringList cells = row.value(0).split(QLatin1Char('|'));
    QCOMPARE(cells.size(), 5);
    const QString previous = ProgramFolder::column(Db2, "SELECT Hash FROM AuditLog WHERE ID = 1").value(0);
    QByteArray encoded;
    const auto add = [&encoded](const QString& text) {
        // Tests for null, not for empty: NULL becomes a single zero byte, while an empty text
        // would be a one and a length of zero. The two therefore hash differently.
        if (text.isNull()) {
            encoded.append('\0');
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        encoded.append('\1');
        // The length is counted in UTF-8 bytes, not letters, and written in four bytes, highest
        // first: "Sara" becomes 01 00 00 00 04 and then its four letters. Without lengths, "ab"
        // with "c" and "a" with "bc" would give the same bytes.
        for (int shift : {24, 16, 8, 0})
            encoded.append(char(quint32(utf8.size()) >> shift));
        encoded.append(utf8);
    };
    // The order is part of the encoding: previous hash, ID, time, workstation, user, action, code,
    // field, old value, new value. The lone QString() is null and stands for Old, as a
    // registration has no earlier value.
    for (const QString& text : {previous, cells[0], cells[1], cells[2], cells[3], QStringLiteral("create"),
                                QStringLiteral("7"), QStringLiteral("FName"), QString(), QStringLiteral("Sara")})
        add(text);
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex()), cells[4]);
}

void TestAuditTrail::brokenChainFound_data()
{
    QTest::addColumn<QString>("tamper");
    // The row at which the check stops, which is the first that does not fit. After a removal that
    // is the row behind the gap, not the one removed.
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QString>("said");
    const QString altered = QStringLiteral("its hash does not match");
    // init left rows 1 to 9.
    QTest::newRow("an answer edited") << "UPDATE AuditLog SET New = '6' WHERE ID = 8" << qint64(8) << altered;
    QTest::newRow("who edited") << "UPDATE AuditLog SET User = 'someone' WHERE ID = 3" << qint64(3) << altered;
    // Row 5 was hashed over the former hash of row 4 and no longer fits either, but the break is
    // reported at row 4, where it begins.
    QTest::newRow("a hash recomputed by other rules")
        << "UPDATE AuditLog SET Hash = lower(hex(randomblob(32))) WHERE ID = 4" << qint64(4) << altered;
    // The rows left run 4, 6, so the break is reported at 6 and the text names 5, the first ID
    // missing.
    QTest::newRow("a row removed") << "DELETE FROM AuditLog WHERE ID = 5" << qint64(6)
                                   << "rows from ID 5 before it are missing";
    QTest::newRow("the first row removed") << "DELETE FROM AuditLog WHERE ID = 1" << qint64(2)
                                           << "rows from ID 1 before it are missing";
    // The new row takes ID 10, so the numbering has no gap. What gives it away is the hash copied
    // from row 9, which does not match the new row's own fields.
    QTest::newRow("a row put in at the end")
        << "INSERT INTO AuditLog (At, Action, Code, Field, Old, New, Hash) SELECT At, 'answer', '7', '9', NULL, "
           "'2', Hash FROM AuditLog WHERE ID = 9"
        << qint64(10) << altered;
    // Adding 1 directly could meet an ID still in use, so the rows take a detour: 5 to 9 become
    // 105 to 109 and then 6 to 10. That frees 5 without leaving a gap, and the borrowed hash of
    // row 4 is what fails.
    QTest::newRow("a row put in between, the others moved up")
        << "UPDATE AuditLog SET ID = ID + 100 WHERE ID >= 5; UPDATE AuditLog SET ID = ID - 99 WHERE ID > 100; "
           "INSERT INTO AuditLog (ID, At, Action, Code, Field, New, Hash) SELECT 5, At, 'answer', '7', '9', '2', "
           "Hash FROM AuditLog WHERE ID = 4"
        << qint64(5) << altered;
    // Taking rows off the end leaves a whole chain, until Kelvra writes its next row after the gap.
    QTest::newRow("the last rows removed, then a change")
        << "DELETE FROM AuditLog WHERE ID >= 8" << qint64(10) << "rows from ID 8 before it are missing";
}

void TestAuditTrail::brokenChainFound()
{
    QFETCH(QString, tamper);
    QFETCH(qint64, row);
    QFETCH(QString, said);
    m_store->close();
    QCOMPARE(runSqlite3(m_folder->file(Db2), tamper), 0);
    // Matches the row's name in the data function; under another name the save would be left out,
    // and the shortened chain would pass as whole. With rows 8 and 9 gone, the next row still gets
    // ID 10, so the gap shows there.
    if (QByteArray(QTest::currentDataTag()).startsWith("the last rows"))
        QVERIFY(m_store->saveAnswers(QStringLiteral("7"), answers({{9, "1"}})));
    m_store->close();

    const auto found = AuditChain::check(m_folder->file(Db2));
    QVERIFY(found);
    QVERIFY(found.value());
    QCOMPARE(found.value()->row, row);

    // The start's check, in its thread, says it once.
    AuditCheck check;
    QSignalSpy broken(&check, &AuditCheck::broken);
    QSignalSpy finished(&check, &AuditCheck::finished);
    check.start(AuditedFiles());
    // The signals come from a check in another thread, so the event loop has to run for them to
    // arrive.
    QTRY_COMPARE(finished.count(), 1);
    // One report for two audited files: the item file's trail was not touched and must stay
    // silent.
    QTRY_COMPARE(broken.count(), 1);
    QCOMPARE(broken.at(0).at(0).toString(), DbFiles::Examinees);
    QVERIFY2(broken.at(0).at(1).toString().contains(QStringLiteral("از رديف %1 گسسته").arg(row)),
             qPrintable(broken.at(0).at(1).toString()));

    const Run run = exportTool({QStringLiteral("--check-audit"), QStringLiteral("--folder"), m_folder->path()});
    // The tool ends with 1 for a broken chain, 0 for a holding one and 2 for options that do not
    // go together, so a script can tell them apart without reading the text.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.out.startsWith(QStringLiteral("DB/DB2.mdb: the audit trail breaks at row %1: %2").arg(row).arg(said)),
             qPrintable(run.out));
}

void TestAuditTrail::holdingChainSaysOneLine()
{
    m_store->close();
    const Run run = exportTool({QStringLiteral("--check-audit"), QStringLiteral("--folder"), m_folder->path()});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("DB/DB2.mdb: the audit trail holds (9 rows); kelvra.adz: the audit trail "
                                     "holds (0 rows)\n"));
    AuditCheck check;
    QSignalSpy broken(&check, &AuditCheck::broken);
    QSignalSpy finished(&check, &AuditCheck::finished);
    check.start(AuditedFiles());
    QTRY_COMPARE(finished.count(), 1);
    // Tested after finished has come; before that, a count of 0 would prove nothing.
    QCOMPARE(broken.count(), 0);
}

void TestAuditTrail::trailExported_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("sav") << "sav";
}

void TestAuditTrail::trailExported()
{
    QFETCH(QString, format);
    m_store->close();
    const QString output = m_folder->file(QStringLiteral("trail.") + format);
    const Run run = exportTool({QStringLiteral("--audit"), QStringLiteral("--format"), format,
                                QStringLiteral("--output"), output, QStringLiteral("--folder"), m_folder->path()});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("9 audit row(s) written to %1").arg(output));
    QVERIFY(QFileInfo(output).size() > 0);
    // The other two formats are checked just for the tool's message and a file that is not empty;
    // the contents are read back from the CSV.
    if (format != QLatin1String("csv"))
        return;
    QFile f(output);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The byte order mark has to go, or it would stick to the first heading, File. The lines end
    // in CR LF.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"),
                                                                                         Qt::SkipEmptyParts);
    // The headings and nine rows, so the line at index 8 is the row with ID 8.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.at(0), QStringLiteral("File,ID,At,Workstation,User,Action,Code,Field,Old,New,Hash"));
    // A plain split at commas is enough because none of this row's values contains one. Old was
    // NULL and comes out as an empty cell.
    const QStringList eighth = lines.at(8).split(QLatin1Char(','));
    QCOMPARE(eighth.mid(0, 2), (QStringList{"DB/DB2.mdb", "8"}));
    QCOMPARE(eighth.mid(5, 5), (QStringList{"answer", "7", "1", "", "3"}));
    QCOMPARE(eighth.at(10), ProgramFolder::column(Db2, "SELECT Hash FROM AuditLog WHERE ID = 8").value(0));

    // Options that choose examinees do not apply to the trail.
    QCOMPARE(exportTool({"--audit", "--format", "csv", "--output", output, "--code", "7"}).status, 2);
}

// The examinee list's right-click menu opens his history, newest first, in local Solar Hijri time.
void TestAuditTrail::historyWindowFromTheList()
{
    QVERIFY(m_store->changeCode(QStringLiteral("7"), QStringLiteral("9")));
    FrmCode list;
    list.show();
    auto* grid = child<QTableView>(&list, QStringLiteral("DataGrid1"));
    QTRY_COMPARE(grid->model()->rowCount(), 1);
    // The menu runs an event loop of its own and holds up sendEvent() until it closes. The key
    // press therefore has to be queued before the event is sent; placed after it, it would come
    // too late.
    QTimer::singleShot(0, grid, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* history = menu->findChild<QAction*>(QStringLiteral("ShowHistory"));
        QVERIFY(history);
        QVERIFY(history->isEnabled());
        menu->setActiveAction(history);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);

    FrmHistory* window = nullptr;
    QTRY_VERIFY((window = list.findChild<FrmHistory*>(QStringLiteral("FrmHistory"))) && window->isVisible());
    QVERIFY(window->windowTitle().contains(QStringLiteral("9")));
    auto* rows = child<QTableWidget>(window, QStringLiteral("GridHistory"));
    // Nine rows of init() and the code change, newest first: row 0 is the code change, row 1 the
    // answer to item 150 and row 9 the start of the registration.
    QCOMPARE(rows->rowCount(), 10);
    QCOMPARE(rows->item(0, 1)->text(), QStringLiteral("تغيير کد"));
    QCOMPARE(rows->item(0, 3)->text(), QStringLiteral("7"));
    QCOMPARE(rows->item(0, 4)->text(), QStringLiteral("9"));
    QCOMPARE(rows->item(1, 2)->text(), QStringLiteral("سوال 150"));
    QCOMPARE(rows->item(9, 1)->text(), QStringLiteral("ثبت نام"));
    QVERIFY(!(rows->item(0, 0)->flags() & Qt::ItemIsEditable));
    QCOMPARE(rows->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Local time, Solar Hijri date first.
    const QString stored = ProgramFolder::column(Db2, "SELECT At FROM AuditLog ORDER BY ID DESC LIMIT 1").value(0);
    // The trail keeps UTC, as the Z in the stored time says, so the expected text is worked out
    // through local time too and holds in whatever zone the test runs.
    const QDateTime local = QDateTime::fromString(stored, Qt::ISODateWithMs).toLocalTime();
    QCOMPARE(rows->item(0, 0)->text(),
             SolarDate(local.date()) + QStringLiteral("  ") + local.time().toString(QStringLiteral("HH:mm:ss")));
    // The date has to be taken after the move to local time. In a zone three and a half hours
    // ahead, 20:30 UTC on 20 March is already midnight, the start of 21 March, and so another
    // Solar Hijri day.
    QCOMPARE(FrmHistory::shownTime(QStringLiteral("2024-03-20T20:30:00.000Z")).left(10),
             SolarDate(QDateTime(QDate(2024, 3, 20), QTime(20, 30), Qt::UTC).toLocalTime().date()));
    window->close();
}

// A 600-letter name takes no more than its share of the window: every column is in view, the name is elided
// and whole in its tooltip; the verification and its voiding read in Persian.
void TestAuditTrail::historyColumnsFitLongValues()
{
    const QString code = QStringLiteral("7");
    Particulars p = examinee(code);
    p.FName = QString(600, QChar(0x0633));
    QVERIFY(m_store->update(code, p));
    QVERIFY(m_store->settleSecondEntry(code, answers({{1, "4"}}), 1));
    QVERIFY(m_store->saveAnswers(code, answers({{1, "5"}})));
    const auto rows = m_store->history(code);
    QVERIFY(rows);
    FrmHistory window(code, rows.value());
    window.show();
    // The columns get their real widths once the window is on the screen; measured earlier, the
    // comparison would say little.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* grid = child<QTableWidget>(&window, QStringLiteral("GridHistory"));
    QVERIFY2(grid->horizontalHeader()->length() <= grid->viewport()->width(),
             qPrintable(QStringLiteral("%1 px of columns in %2 px").arg(grid->horizontalHeader()->length())
                            .arg(grid->viewport()->width())));
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    QStringList actions, fields;
    for (int r = 0; r < grid->rowCount(); ++r) {
        actions << grid->item(r, 1)->text();
        fields << grid->item(r, 2)->text();
        // The item keeps the whole text, as eliding happens when the cell is drawn. That is why
        // the row can be found by the full name here.
        if (grid->item(r, 4)->text() == p.FName)
            QCOMPARE(grid->item(r, 4)->toolTip(), p.FName);
    }
    QVERIFY(fields.contains(QStringLiteral("نام")));
    // Row 0 is the answer changed from 4 to 5, row 1 the voiding it caused and row 2 the
    // verification before it.
    QCOMPARE(actions.mid(1, 2), (QStringList{"لغو تاييد پاسخنامه", "تاييد پاسخنامه"}));
    QCOMPARE(fields.mid(1, 2), (QStringList{"تعداد اختلاف ها", "تعداد اختلاف ها"}));
    // The voided count stands in the old value's column: the 1 given to settleSecondEntry().
    QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("1"));
    // Short values need no tooltip.
    QCOMPARE(grid->item(1, 1)->toolTip(), QString());
}

// A file of the version before the trail: step 2 gives both audited files the table and index a new file
// has, the rows as they were, and the next change its rows.
void TestAuditTrail::upgradeFromVersionOne()
{
    // Drops what init() made, store first, because this test needs a file without trail rows.
    m_store.reset();
    m_folder.reset();
    m_folder = std::make_unique<ProgramFolder>();
    // Taken from the new folder before it is set back to version 1, as the measure for the
    // upgraded file.
    const QStringList freshSchema =
        ProgramFolder::column(m_folder->file(Db2), "SELECT type||name||sql FROM sqlite_master ORDER BY name");
    const QStringList freshItems =
        ProgramFolder::column(m_folder->file(Items), "SELECT type||name||sql FROM sqlite_master ORDER BY name");
    QVERIFY(MakeAtVersion(*m_folder, 1));
    // The examinee is put in by plain SQL, in each of the three tables, because the store writes
    // to a trail that this file does not have yet.
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO IDE (Code, FName) VALUES ('4', 'n')"));
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO Answer (Code) VALUES ('4')"));
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO B2 (Code) VALUES ('4')"));
    // Proves that the file really lacks the trail. Otherwise the upgrade could pass by finding
    // nothing to do.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM sqlite_master WHERE name = 'AuditLog'"),
             QStringList{"0"});
    QStringList notices;
    QVERIFY(EnsureDatabaseFiles(&notices));
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
    for (const QString& file : {Db2, Items})
        QCOMPARE(ProgramFolder::column(file, "PRAGMA user_version"), QStringList{QString::number(SchemaVersion::Current)});
    // The SQL text is compared too, so the upgrade step and the making of a new file must use the
    // same statements, down to the spacing.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT type||name||sql FROM sqlite_master ORDER BY name"), freshSchema);
    QCOMPARE(ProgramFolder::column(Items, "SELECT type||name||sql FROM sqlite_master ORDER BY name"), freshItems);
    QCOMPARE(ForeignSchemaObjects(m_folder->file(Db2)).value(), QStringList{});
    QCOMPARE(ForeignSchemaObjects(m_folder->file(Items), Items).value(), QStringList{});
    // The upgrade makes up no rows for examinees already there; their trail begins with the next
    // change.
    QCOMPARE(trail(), QStringList{});

    ExamineeStore store;
    QVERIFY(store.saveAnswers(QStringLiteral("4"), answers({{1, "2"}})));
    QCOMPARE(trail(), QStringList{"answer|4|1|~|2"});
    // The first row of an upgraded file has no row before it, and the chain must hold from there.
    QVERIFY(!AuditChain::check(m_folder->file(Db2)).value());
    // The start that follows has nothing left to do.
    QVERIFY(EnsureDatabaseFiles(&notices));
    QVERIFY(notices.isEmpty());
}

// These tests open windows and menus, so they need the full QApplication this macro sets up.
QTEST_MAIN(TestAuditTrail)
#include "test_audittrail.moc"
