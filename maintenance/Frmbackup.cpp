/*
 * Backs up and restores the examinee data from one window, either by copying the database file or,
 * when the store's backup way is a server dump, by running PostgreSQL's programs. backup() and
 * restore() check the path first, branch to the server variant where needed, ask the user, and
 * then do the work; leaving before the work starts keeps the window usable. Two flags steer
 * everything: m_copying holds off closing and a second start while work runs, and m_finished bars
 * another job once one has run. copyFinished is emitted on success and failure alike. A file
 * restore goes through staging names beside the real files, so the live database is replaced in
 * its last step.
 */
#include "Frmbackup.h"

#include "AuditTrail.h"
#include "Backup.h"
#include "BackupCheck.h"
#include "Catalogue.h"
#include "Controls.h"
#include "FieldBinding.h"
#include "LeftToRight.h"
#include "Fonts.h"
#include "Placement.h"
#include "ServerBackup.h"
#include "SolarCalendar.h"
#include "StoreChoice.h"
#include "TableView.h"
#include "Theme.h"
#include "Version.h"

#include <QCloseEvent>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <cerrno>

namespace {
const QString ErrorTitle = QStringLiteral("خطا");
// Where the examinee database is kept as it was before a restore replaces it, so that a wrong but valid
// backup can be undone by hand.
const QString BeforeRestore = QStringLiteral("DB\\db2.mdb.before-restore");

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height)
{
    auto* b = MakeControl<QPushButton>(parent, name);
    b->setText(caption);
    b->setAutoDefault(false);
    PlaceTwips(b, left, top, width, height);
    return b;
}

// Both rows share the left edge and width given here: a box ends at 240 + 4275 = 4515, which
// leaves 60 twips before the "---" button at 4575. A wider box would run under that button.
QLineEdit* pathBox(QWidget* parent, const char* name, const QString& accessible, int top)
{
    auto* box = MakeControl<QLineEdit>(parent, name);
    // A path reads left to right, whatever the window's direction, a Persian file name in it included.
    KeepPathLeftToRight(box);
    box->setAccessibleName(accessible);
    PlaceTwips(box, 240, top, 4275, 375);
    return box;
}
} // namespace

// An empty Clock is replaced by the system clock, so m_now can be called without a test everywhere
// else. The controls are made before the signals are connected, and the labels are filled before
// the timer starts.
Frmbackup::Frmbackup(QWidget* parent, Clock now)
    : QWidget(parent), m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
    setObjectName(QStringLiteral("Frmbackup"));
    // Qt deletes the window once a close is accepted, so it must live on the heap and its owner
    // must not use it after that. A close that closeEvent() ignores deletes nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Back up ...  Reastor"));
    // Fixed size, a close box, no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Px(6915), Px(4245));

    const QFont labels = Fonts::font(Fonts::Tahoma, 10, true);
    m_Label1 = MakeControl<QLabel>(this, "Label1");
    m_Label1->setFont(labels);
    m_Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceTwips(m_Label1, 4680, 180, 1995, 375);
    m_Label2 = MakeControl<QLabel>(this, "Label2");
    m_Label2->setFont(labels);
    m_Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceTwips(m_Label2, 240, 180, 1995, 375);

    const QFont buttons = Fonts::font(Fonts::Tahoma, 9, true);
    m_Text1 = pathBox(this, "Text1", QStringLiteral("مسير تهيه نسخه پشتيبان"), 990);
    m_b1 = button(this, "b1", QStringLiteral("---"), 4575, 990, 495, 375);
    m_VisualButtonEx2 = button(this, "VisualButtonEx2", QStringLiteral("BACKUP"), 5175, 930, 1500, 495);
    m_VisualButtonEx2->setFont(buttons);

    m_Label3 = MakeControl<QLabel>(this, "Label3");
    m_Label3->setFont(Fonts::font(Fonts::Tahoma, 9));
    m_Label3->setAlignment(Qt::AlignCenter);
    PlaceTwips(m_Label3, 240, 1680, 6435, 375);

    m_Text2 = pathBox(this, "Text2", QStringLiteral("مسير فايل مربوطه"), 2370);
    m_b2 = button(this, "b2", QStringLiteral("---"), 4575, 2370, 495, 375);
    m_VisualButtonEx3 = button(this, "VisualButtonEx3", QStringLiteral("REASTOR"), 5175, 2310, 1500, 495);
    m_VisualButtonEx3->setFont(buttons);

    m_Command1 = button(this, "Command1", QStringLiteral("خروج"), 2707, 3330, 1500, 495);
    m_Command1->setFont(Fonts::font(Fonts::Nazanin, 12, true));

    m_Text3 = HiddenBox(this, "Text3");

    // A range of 0 to 0 makes Qt draw a moving busy bar without a percentage. runTool() shows and
    // hides it; a plain file copy leaves it hidden.
    m_progress = MakeControl<QProgressBar>(this, "serverProgress");
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("در حال کار با سرور"));
    PlaceTwips(m_progress, 240, 2880, 6435, 255);
    m_progress->hide();
    // A child of the window, so it is destroyed with it, and one object serves every run of a
    // server program. closeEvent() reaches the running program through it.
    m_tool = new ToolProcess(this);

    connect(m_b1, &QPushButton::clicked, this, &Frmbackup::chooseTarget);
    connect(m_b2, &QPushButton::clicked, this, &Frmbackup::chooseSource);
    connect(m_VisualButtonEx2, &QPushButton::clicked, this, &Frmbackup::backup);
    connect(m_VisualButtonEx3, &QPushButton::clicked, this, &Frmbackup::restore);
    connect(m_Command1, &QPushButton::clicked, this, &QWidget::close);
    // Esc goes through the button rather than straight to close(), and click() does nothing on a
    // disabled button. So Esc is dead during a file copy, but cancels during a server run, where
    // runTool() keeps that button enabled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command1, &QPushButton::click);

    // Load: place, theme, clock and date.
    MoveTwips(this, 2340, 765);
    // The theme is read once; the view goes at once, so that no file is open while a copy runs.
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    if (StoreOk(this, m_Adodc1->open()))
        Bind(m_Adodc1, m_Text3, QStringLiteral("TH"));
    // The theme name is taken from the hidden box before the view is closed below, while the box
    // is still bound to an open view. When the view could not be opened, the box was not bound and
    // its unbound text is passed on.
    m_skin = ApplyTheme(this, m_Text3->text(), SkinTable::Eleven);
    m_Adodc1->close();

    // The labels are filled once here so that they are not blank for the timer's first second.
    // Label3 holds the copy of the date that suggestedName() reads; the timer refreshes the time
    // label alone.
    m_Label2->setText(timeText());
    m_Label1->setText(SolarDate(m_now().date(), 4));
    m_Label3->setText(m_Label1->text());
    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(1000);
    connect(m_Timer1, &QTimer::timeout, this, [this] { m_Label2->setText(timeText()); });
    m_Timer1->start();
}

Frmbackup::~Frmbackup() = default;

// The hour is not padded and the minute is, so five past nine gives "9.05". The text also goes
// into the suggested file name, and a dot is allowed in a Windows file name where a colon is not.
QString Frmbackup::timeText() const
{
    const QTime t = m_now().time();
    return QStringLiteral("%1.%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString Frmbackup::programFolder() const
{
    // Kelvra makes its own folder the current directory at start.
    return QDir::currentPath();
}

// Built from the labels and not from the clock, so the name agrees with the date and time the user
// sees in the window.
QString Frmbackup::suggestedName() const
{
    return QStringLiteral("در تاريخ") + m_Label3->text() + QStringLiteral(" ساعت)") + m_Label2->text() +
           QStringLiteral(")") + QStringLiteral(".mdbB");
}

// The title is tested with isNull(), not isEmpty(): the default argument is a null string and
// gives the application title, while an empty but non-null title would be shown as it is.
QMessageBox::StandardButton Frmbackup::say(const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons, const QString& title)
{
    return Dialogs::message(this, text, title.isNull() ? AppTitle : title, icon, buttons);
}

// The file name is preset anew at each call, so the dialog opens with a current date and time even
// when a target was chosen before. Cancelling leaves the path box unchanged, but the preset name,
// folder and filter stay in the shared m_CommonDialog1. The guard is needed beside the disabled
// buttons because the method is public and can be called without a click.
void Frmbackup::chooseTarget()
{
    if (m_copying)
        return;
    m_CommonDialog1.fileName = suggestedName();
    m_CommonDialog1.folder = ResolvePath(QStringLiteral("Back"), programFolder());
    m_CommonDialog1.filter = QStringLiteral("Database Backup (*.mdbB)");
    const QString chosen = Dialogs::saveFileName(this, m_CommonDialog1);
    if (!chosen.isEmpty()) {
        m_Text1->setText(QDir::toNativeSeparators(chosen));
        m_CommonDialog1.fileName = chosen;
    }
}

// Unlike chooseTarget(), this sets no file name: the shared dialog setup still carries the one
// last chosen or suggested in either row. Only the folder and filter are set again.
void Frmbackup::chooseSource()
{
    if (m_copying)
        return;
    m_CommonDialog1.folder = ResolvePath(QStringLiteral("Back"), programFolder());
    m_CommonDialog1.filter = QStringLiteral("Database Backup (*.mdbB)");
    const QString chosen = Dialogs::openFileName(this, m_CommonDialog1);
    if (!chosen.isEmpty()) {
        m_Text2->setText(QDir::toNativeSeparators(chosen));
        m_CommonDialog1.fileName = chosen;
    }
}

// The test for an open database comes first, so the journal is touched only when the file is not
// reported in use. Each reason returned ends with a space, because restore() appends a further
// sentence to it; backup() trims it instead.
QString Frmbackup::readyToCopy(const QString& database)
{
    // The main window has let go of its files by now; a file still open could be written while it is
    // copied, or hold a journal that no longer matches the file put in its place.
    if (DatabaseInUse(database))
        return QStringLiteral("بانک اطلاعات برنامه هنوز باز است و در اين حال نسخه برداري انجام نمي شود. ");
    const Result settled = SettleJournal(database);
    return settled ? QString() : settled.message() + QLatin1Char(' ');
}

// Covers every control the user can work, the exit button included. A caller that wants to offer
// cancelling must enable m_Command1 again after this call, as runTool() does.
void Frmbackup::setBusy(bool busy)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_Text1, m_Text2, m_b1, m_b2, m_VisualButtonEx2,
                                                      m_VisualButtonEx3, m_Command1})
        w->setEnabled(!busy);
}

// CopyFileChunked returns 1 for success. The controls are left disabled and m_finished is set
// whatever the result, so after a failed copy the job cannot be started again from this window.
// Use it only for the copy that ends the program; the safety copy in restore() runs its own copy
// for that reason.
bool Frmbackup::runCopy(const QString& source, const QString& destination)
{
    m_copying = true;
    setBusy(true);
    CopyHooks hooks;
    // The failure message is shown from inside the copy, while m_copying is still set, so the
    // window cannot be closed beneath it. Callers therefore show no message of their own when
    // runCopy() returns false.
    hooks.report = [this](const QString& message) { say(message, QMessageBox::Critical); };
    const bool ok = CopyFileChunked(source, destination, hooks) == 1;
    m_copying = false;
    // The program ends after the copy; nothing is started from this window again.
    m_finished = true;
    return ok;
}

// Each return before the copy leaves m_finished unset and emits nothing, so the user can correct
// the path and press the button again. From runCopy() on, the program is on its way to its end.
void Frmbackup::backup()
{
    if (m_copying || m_finished)
        return;
    const QString target = PathOf(m_Text1);
    if (target.isEmpty()) {
        say(QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد"), QMessageBox::Warning, QMessageBox::Ok,
            ErrorTitle);
        return;
    }
    // The server way parts here, before anything asks for the database file: its checks of path,
    // open connections and journal apply to a file store alone.
    if (CurrentStore().backupWay() == BackupWay::ServerDump) {
        backupOnServer(ResolvePath(target));
        return;
    }
    const QString database = ExamineeDatabasePath();
    // Tested before the question about replacing an existing file. The database does exist, so
    // without this test a "yes" to that question would let the copy write over its own source.
    if (NamesDatabaseFile(target, database)) {
        say(QStringLiteral("اين مسير همان بانک اطلاعات آزمودني هاست و نسخه پشتيبان نمي تواند روي آن نوشته "
                           "شود؛ نام ديگري براي فايل پشتيبان انتخاب کنيد"),
            QMessageBox::Warning, QMessageBox::Ok, ErrorTitle);
        return;
    }
    const QString path = ResolvePath(target);
    if (QFileInfo::exists(path)) {
        if (say(QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين "
                               "کنيد؟"),
                QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            say(QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"), QMessageBox::Information);
            return;
        }
    }
    if (const QString why = readyToCopy(database); !why.isEmpty()) {
        say(why.trimmed(), QMessageBox::NoIcon, QMessageBox::Ok, QStringLiteral("Error"));
        return;
    }
    if (runCopy(database, path))
        say(QStringLiteral("نسخه پشتيبان تهيه گرديد"), QMessageBox::NoIcon);
    Q_EMIT copyFinished();
}

// For a file store the order is: check the backup, ask, settle the database, copy the current
// database to nextKeep, copy the backup to staging, write the restore row into staging, put
// nextKeep in the place of keep, and last put staging in the place of the database. Until that
// last step the live database has only been read and its journal settled, so a failure on the way
// leaves its data in place.
void Frmbackup::restore()
{
    if (m_copying || m_finished)
        return;
    const QString source = PathOf(m_Text2);
    if (source.isEmpty()) {
        say(QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد"), QMessageBox::Warning, QMessageBox::Ok,
            ErrorTitle);
        return;
    }
    if (CurrentStore().backupWay() == BackupWay::ServerDump) {
        restoreOnServer(ResolvePath(source));
        return;
    }
    const QString database = ExamineeDatabasePath();
    if (NamesDatabaseFile(source, database)) {
        say(QStringLiteral("اين مسير همان بانک اطلاعات آزمودني هاست و نمي تواند منبع بازيابي باشد؛ فايل "
                           "پشتيبان را انتخاب کنيد"),
            QMessageBox::Warning, QMessageBox::Ok, ErrorTitle);
        return;
    }
    // Whatever replaces the examinee database must be one. A path that names nothing goes on to the copy,
    // which reports it.
    const QString path = ResolvePath(source);
    if (QFileInfo::exists(path)) {
        const Result checked = CheckExamineeBackup(path);
        if (!checked) {
            say(checked.message(), QMessageBox::Warning, QMessageBox::Ok, ErrorTitle);
            return;
        }
    }
    if (say(QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟"), QMessageBox::NoIcon,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        say(QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), QMessageBox::NoIcon);
        return;
    }
    if (const QString why = readyToCopy(database); !why.isEmpty()) {
        say(why + QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره"), QMessageBox::Warning,
            QMessageBox::Ok, ErrorTitle);
        return;
    }

    // The database as it is now is kept beside it first, as the next safety copy: it replaces the earlier
    // one only when the restore goes through, so a restore that fails or is refused on the way leaves
    // that one as it was. Restoring the safety copy itself works so too: it is copied in before it is
    // replaced.
    const QString keep = ResolvePath(BeforeRestore, programFolder());
    // Both working files get names derived from the file they are to replace, so each lies in that
    // file's folder and can take its place by a rename instead of a second copy.
    const QString nextKeep = RestoringNameOf(keep);
    const QString staging = RestoringNameOf(database);
    // RecordRestore() writes into the staging file as a database, which can leave journal files
    // beside it, so those go too. Removing a name that does not exist merely fails, and the result
    // is ignored.
    const auto removeLeftovers = [&] {
        for (const QString& left : QStringList{staging, nextKeep} + JournalFilesOf(staging))
            QFile::remove(left);
    };
    // Run before the first copy as well, since a restore that was cut off may have left files
    // under these names, and an old journal must not be taken for one of the new staging file.
    removeLeftovers();
    QString notKept;
    // A folder standing under the safety copy's name could not be replaced by a file later, so no
    // copy is tried and the user is asked at once whether to go on without one.
    if (QFileInfo::exists(keep) && !QFileInfo(keep).isFile()) {
        notKept = CopyFailedText + QStringLiteral("\r\n") + qt_error_string(EISDIR);
    } else {
        // Not done through runCopy(): that would set m_finished and show the failure as final.
        // Here the failure text lands in notKept, which serves as the result and is put to the
        // user as a question, and the controls are released again so that answering "no" leaves a
        // usable window.
        m_copying = true;
        setBusy(true);
        CopyHooks hooks;
        hooks.report = [&notKept](const QString& message) { notKept = message; };
        (void)CopyFileChunked(database, nextKeep, hooks);
        m_copying = false;
        setBusy(false);
    }
    // The question appears only when the safety copy failed. On "yes" notKept stays filled, and
    // the chain further down then skips replacing the earlier safety copy, which remains as it
    // was.
    if (!notKept.isEmpty() &&
        say(QStringLiteral("نسخه بانک اطلاعات فعلي (DB/db2.mdb.before-restore) ساخته نشد:\n%1\nبدون آن، "
                           "اطلاعات فعلي پس از بازيابي قابل برگشت نيست. آيا بازيابي انجام شود؟")
                .arg(notKept),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        removeLeftovers();
        say(QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), QMessageBox::NoIcon);
        return;
    }

    // The backup is copied beside the database first and takes its place only with its restore row
    // written: the restored file never lacks the record of how it came.
    const QString backupShown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // From here the program ends whatever happens. In the chain below, the first step that fails
    // fills why and the later ones are skipped. The safety copy is put in place before the
    // database: if that fails, the database is untouched, and if the database's own replacement
    // fails, the safety copy merely equals the live file. In the message the staging file's full
    // path is replaced before its bare name; the other way round, its folder would be left
    // standing in front of the backup's full path.
    if (runCopy(path, staging)) {
        QString why;
        if (const Result recorded = RecordRestore(staging, QFileInfo(path).absoluteFilePath()); !recorded)
            // Told of the backup the user chose, not of the copy on its way in.
            why = QString(recorded.message())
                      .replace(QFileInfo(staging).absoluteFilePath(), backupShown)
                      .replace(QFileInfo(staging).fileName(), backupShown);
        else if (notKept.isEmpty() && !ReplaceFile(nextKeep, keep, &why))
            why = QStringLiteral("نسخه بانک اطلاعات فعلي (DB/db2.mdb.before-restore) جاي نسخه پيشين را "
                                 "نگرفت، پس بازيابي نشد: %1")
                      .arg(why);
        else if (!ReplaceFile(staging, database, &why))
            why = QStringLiteral("فايل بازيابي شده جاي بانک اطلاعات را نگرفت: %1").arg(why);
        // An empty why is the sign of success. Both staging names have then been renamed into
        // place, so there is nothing to clear away.
        if (why.isEmpty()) {
            say(QStringLiteral("بازيابي اطلاعات انجام شد"), QMessageBox::NoIcon);
        } else {
            removeLeftovers();
            say(QStringLiteral("عدم موفقيت در بازيابي اطلاعات \n%1").arg(why), QMessageBox::Critical);
        }
    } else {
        // runCopy() has already told the user why; what remains is to remove the partial staging
        // file and the unused new safety copy.
        removeLeftovers();
    }
    Q_EMIT copyFinished();
}

// The step blocks, but ToolProcess::run() turns an event loop inside it, so the window still
// repaints and takes clicks. The exit button becomes a cancel button: its click calls close(),
// closeEvent() finds m_copying set, kills the program and ignores the close, and step() then
// returns with a failure. m_finished is left to the caller, because the check of a backup also
// runs through here and must not end the program.
Result Frmbackup::runTool(const std::function<Result()>& step)
{
    m_copying = true;
    setBusy(true);
    m_Command1->setEnabled(true);
    m_Command1->setText(QStringLiteral("انصراف"));
    m_progress->show();
    const Result r = step();
    m_progress->hide();
    m_Command1->setText(QStringLiteral("خروج"));
    m_copying = false;
    setBusy(false);
    return r;
}

// The program is looked up before the user is asked anything, so a missing pg_dump is reported
// without a needless question; BackupServer() looks it up again for its own use. A run that fails
// or is cancelled sets m_finished and emits copyFinished just as a successful one does.
void Frmbackup::backupOnServer(const QString& target)
{
    if (const auto tool = PgTools::find(QStringLiteral("pg_dump")); !tool) {
        say(tool.message(), QMessageBox::Critical, QMessageBox::Ok, ErrorTitle);
        return;
    }
    if (QFileInfo::exists(target) &&
        say(QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"),
            QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        say(QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"), QMessageBox::Information);
        return;
    }
    const Result made = runTool([&] { return BackupServer(CurrentStore().server, target, *m_tool); });
    // The program ends after it, as after a file's copy.
    m_finished = true;
    if (made)
        say(QStringLiteral("نسخه پشتيبان تهيه گرديد"), QMessageBox::NoIcon);
    else
        say(CopyFailedText + QStringLiteral("\r\n") + made.message(), QMessageBox::Critical);
    Q_EMIT copyFinished();
}

// The backup is checked before the question, so the user confirms only a file that passed.
// Cancelling or failing that check returns with the window still usable; once RestoreServer() has
// been started, every result ends in copyFinished.
void Frmbackup::restoreOnServer(const QString& source)
{
    if (const auto tool = PgTools::find(QStringLiteral("pg_restore")); !tool) {
        say(tool.message(), QMessageBox::Critical, QMessageBox::Ok, ErrorTitle);
        return;
    }
    // Whatever replaces the clinic's tables must be a backup of them; the database is not touched before.
    if (const Result checked = runTool([&] { return CheckServerBackup(source, *m_tool); }); !checked) {
        say(checked.message(), QMessageBox::Warning, QMessageBox::Ok, ErrorTitle);
        return;
    }
    if (say(QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟"), QMessageBox::NoIcon,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        say(QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), QMessageBox::NoIcon);
        return;
    }
    const Result restored = runTool([&] { return RestoreServer(CurrentStore().server, source, *m_tool); });
    m_finished = true;
    if (restored)
        say(QStringLiteral("بازيابي اطلاعات انجام شد"), QMessageBox::NoIcon);
    else
        say(QStringLiteral("عدم موفقيت در بازيابي اطلاعات \n%1").arg(restored.message()), QMessageBox::Critical);
    Q_EMIT copyFinished();
}

// During a server run the close request acts as the cancel, yet the event is still ignored, since
// runTool() is waiting further down the call stack and needs the window alive. A file copy has no
// running tool, so the request is simply refused. closed() is emitted on an accepted close alone.
void Frmbackup::closeEvent(QCloseEvent* event)
{
    // Held off while a copy runs; the program ends when it is done. A server's program is stopped.
    if (m_copying) {
        if (m_tool->running())
            m_tool->cancel();
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}
