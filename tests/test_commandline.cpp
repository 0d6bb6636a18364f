/*
 * Tests the shared argument reader at two levels. First it calls CommandLine::Read directly with
 * small argument lists and compares the options handed to the callback, the return value and the
 * outcome with a table. Then it starts the real export, import and migrate programs and checks
 * exit status, output stream and wording, so a program that uses the reader differently is noticed
 * too. Qt Test pairs each test with the _data method of the same name and runs it once per row, so
 * the column names and types there must match the QFETCH lines.
 */
#include "CommandLine.h"

#include <QProcess>
#include <QtTest>

// The reading the command-line programs share: both forms of a value, flags, help wherever it stands, and
// the first bad argument ending the reading in the programs' words.
class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data();
    void reading();
    void programsEndTheirRun_data();
    void programsEndTheirRun();
};

void TestCommandLine::reading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("taken"); // option:value, in the order handed over
    // What Read is expected to return: true only when the arguments were read to the end. A
    // request for help gives false as well, so help and error are what tell the two endings apart.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing") << QStringList{} << QStringList{} << true << false << "";
    QTest::newRow("a value both ways") << QStringList{"--name", "a", "--code=b"}
                                       << QStringList{"--name:a", "--code:b"} << true << false << "";
    // An option that needs a value takes the next argument whatever it looks like, so --code is
    // the value here and is not read as an option of its own.
    QTest::newRow("a value that looks like an option")
        << QStringList{"--name", "--code"} << QStringList{"--name:--code"} << true << false << "";
    QTest::newRow("an empty value after =") << QStringList{"--name="} << QStringList{"--name:"} << true << false
                                            << "";
    // Only the first = separates the name from the value: --name=a=b gives --name and a=b.
    QTest::newRow("an = within the value") << QStringList{"--name=a=b"} << QStringList{"--name:a=b"} << true
                                           << false << "";
    QTest::newRow("a flag") << QStringList{"--quiet", "--code", "c"} << QStringList{"--quiet:", "--code:c"}
                            << true << false << "";
    QTest::newRow("a flag given a value") << QStringList{"--quiet=yes"} << QStringList{} << false << false
                                          << "--quiet takes no value";
    // Options are handed over as they are read, not after the whole line has been checked, so
    // --quiet has already reached the callback when --name fails.
    QTest::newRow("the last option without its value")
        << QStringList{"--quiet", "--name"} << QStringList{"--quiet:"} << false << false << "--name needs a value";
    QTest::newRow("an unknown option, as written")
        << QStringList{"--colour=red"} << QStringList{} << false << false << "unknown argument: --colour=red";
    QTest::newRow("a single dash is never split")
        << QStringList{"-n=x"} << QStringList{} << false << false << "unknown argument: -n=x";
    QTest::newRow("a stray word") << QStringList{"--name", "a", "stray"} << QStringList{"--name:a"} << false
                                  << false << "unknown argument: stray";
    // Reading stops at -h, so --bogus is never judged and the error stays empty.
    QTest::newRow("help after options, before a bad one")
        << QStringList{"--name", "a", "-h", "--bogus"} << QStringList{"--name:a"} << false << true << "";
    // Unlike --quiet=yes, a value attached to --help is no error; it still counts as asking for
    // help.
    QTest::newRow("help with a value") << QStringList{"--help=x"} << QStringList{} << false << true << "";
    QTest::newRow("a bad argument before help")
        << QStringList{"--bogus", "--help"} << QStringList{} << false << false << "unknown argument: --bogus";
    // The refused pair is still in the taken column because the callback records it before judging
    // it. The refusal comes first, so the --help behind it has no effect.
    QTest::newRow("the program's refusal ends the reading")
        << QStringList{"--name", "bad", "--help"} << QStringList{"--name:bad"} << false << false
        << "--name cannot be bad";
}

void TestCommandLine::reading()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, taken);
    QFETCH(bool, whole);
    QFETCH(bool, help);
    QFETCH(QString, error);

    // The first list holds the flags, which reach the callback with an empty value; the second
    // holds the options that must have one.
    const CommandLine::Grammar grammar{{"--quiet"}, {"--name", "--code"}, {}};
    QStringList got;
    CommandLine::Outcome outcome;
    // The callback's return value decides whether reading goes on: an empty string accepts the
    // option, any other text ends the reading and becomes outcome.error.
    const bool read = CommandLine::Read(arguments, grammar, outcome, [&](const QString& option, const QString& value) {
        got << option + QLatin1Char(':') + value;
        return value == QLatin1String("bad") ? QStringLiteral("%1 cannot be bad").arg(option) : QString();
    });
    QCOMPARE(got, taken);
    QCOMPARE(read, whole);
    QCOMPARE(outcome.help, help);
    QCOMPARE(outcome.error, error);
}

// Each program ends on its line alone: the help on standard output with status 0, or the bad argument after
// the program's name and then the usage on standard error with status 2, a value that may be a password
// never repeated by kelvra-migrate.
void TestCommandLine::programsEndTheirRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine"); // of standard output for help, else of standard error

    const QString exportExe = QStringLiteral(KELVRA_EXPORT_EXE);
    const QString importExe = QStringLiteral(KELVRA_IMPORT_EXE);
    const QString migrateExe = QStringLiteral(KELVRA_MIGRATE_EXE);
    // The format is refused as soon as it is read, so neither the later --help nor the unknown
    // --sort changes the result.
    QTest::newRow("export, a bad value before help")
        << exportExe << QStringList{"--format=pdf", "--help", "--sort"} << 2 << "kelvra-export: unknown format: pdf (csv, xlsx, sav or dta)";
    // Help succeeds although the required --format is absent, so missing options must not be
    // reported before help is answered.
    QTest::newRow("export, help") << exportExe << QStringList{"--output", "x", "--help"} << 0
                                  << "usage: kelvra-export --format csv|xlsx|sav|dta --output FILE [--folder "
                                     "PROGRAM_FOLDER] [--code CODE]... [--group GROUP] [--from YYYY/MM/DD] [--to "
                                     "YYYY/MM/DD] [--for-spreadsheet] [--administrations current|all]";
    QTest::newRow("export, an unknown option with its value")
        << exportExe << QStringList{"--sort=code"} << 2 << "kelvra-export: unknown argument: --sort=code";
    QTest::newRow("export, a flag given a value")
        << exportExe << QStringList{"--audit=yes"} << 2 << "kelvra-export: --audit takes no value";
    QTest::newRow("import, help") << importExe << QStringList{"-h"} << 0
                                  << "usage: kelvra-import --format csv|xlsx --input FILE [--folder PROGRAM_FOLDER] "
                                     "[--dry-run] [--skip-bad]";
    QTest::newRow("import, the value missing")
        << importExe << QStringList{"--format", "csv", "--input"} << 2 << "kelvra-import: --input needs a value";
    QTest::newRow("import, a flag given a value")
        << importExe << QStringList{"--dry-run=no"} << 2 << "kelvra-import: --dry-run takes no value";
    QTest::newRow("migrate, help with a value")
        << migrateExe << QStringList{"--help=all"} << 0
        << "usage: kelvra-migrate --to URI [--folder CLINIC_FOLDER] | --from URI --folder NEW_FOLDER";
    // Here the message stops at the option's name, where the export program repeats the whole
    // argument, because the part after = may be a secret.
    QTest::newRow("migrate, an unknown option carrying a password")
        << migrateExe << QStringList{"--password=S3cret", "--to", "postgresql://h/kelvra"} << 2
        << "kelvra-migrate: unknown option: --password";
    QTest::newRow("migrate, a stray password")
        << migrateExe << QStringList{"--to", "postgresql://h/kelvra", "S3cret"} << 2
        << "kelvra-migrate: unexpected argument";
}

void TestCommandLine::programsEndTheirRun()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);

    QProcess p;
    p.start(program, arguments);
    // False both when the program could not be started and when it is still running after a
    // minute.
    QVERIFY(p.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    const QString name = QFileInfo(program).fileName();
    if (exitCode == 0) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
        // The leading line breaks make sure that both texts begin a line of their own.
        QVERIFY2(out.contains(QLatin1String("\n  --help ")) && out.contains(QLatin1String("\nExit status: 0 ")),
                 qPrintable(out));
    } else {
        QVERIFY2(out.isEmpty(), qPrintable(out));
        const QStringList lines = err.split(QLatin1Char('\n'));
        // value() gives an empty string for a missing line, so short output fails the comparison
        // instead of reading past the end of the list.
        QCOMPARE(lines.value(0), firstLine);
        QVERIFY2(lines.value(1).startsWith(QLatin1String("usage: ") + name + QLatin1Char(' ')), qPrintable(err));
        QVERIFY2(!err.contains(QLatin1String("S3cret")), qPrintable(err));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
