/*
 * Makes file-system faults that a test can switch on and take back, mostly as objects whose
 * constructor sets up the fault and whose destructor undoes as much as was set up. A caller checks
 * ok() before relying on the fault, since a constructor that fails only leaves the flag false. The
 * last function works on an SQLite file instead: it fills a table, overwrites one index page and
 * has SQLite confirm the damage.
 */
#include "Faults.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <cerrno>
#include <cstring>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

// The call replaces the effective, permitted and inheritable sets together, so data must be what
// capabilities() read, with only the wanted bits changed.
bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

constexpr int Overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
} // namespace

WithoutFileOverride::WithoutFileOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data))
        return;
    bool any = false;
    for (int cap : Overrides) {
        // Capabilities come as 32-bit words: CAP_FOWNER is 3, so it is bit 1 << 3 = 8 of data[0].
        const unsigned bit = 1u << (cap % 32);
        any = any || (data[cap / 32].effective & bit);
        data[cap / 32].effective &= ~bit;
    }
    if (!any) {
        m_ok = true; // nothing to drop: an ordinary user already meets the permission checks
        return;
    }
    m_ok = setCapabilities(data);
    m_changed = m_ok;
}

WithoutFileOverride::~WithoutFileOverride()
{
    if (!m_changed)
        return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data))
        return;
    // Only permitted bits are raised, because the kernel refuses an effective set larger than the
    // permitted one.
    for (int cap : Overrides)
        data[cap / 32].effective |= data[cap / 32].permitted & (1u << (cap % 32));
    (void)setCapabilities(data);
}

FileSizeLimit::FileSizeLimit(long long limit)
{
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
        return;
    struct rlimit now = m_old;
    // Only the soft limit moves; the hard one stays, so the destructor may raise the soft limit
    // back without privilege.
    now.rlim_cur = rlim_t(limit);
    m_ok = setrlimit(RLIMIT_FSIZE, &now) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_ok)
        (void)setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

SmallDisk::SmallDisk(long long size)
{
    // Once per process: mounts made from here on are this process's and its children's alone.
    static const int unshared = [] {
        // Without MS_PRIVATE on the whole tree, a mount made here could still spread to the
        // namespace this one was copied from.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errno;
        return 0;
    }();
    if (unshared) {
        m_why = QStringLiteral("no mount namespace of its own: ") + QString::fromLocal8Bit(std::strerror(unshared));
        m_unavailable = true;
        return;
    }
    char folder[] = "/tmp/kelvra-smalldisk-XXXXXX";
    if (!::mkdtemp(folder)) {
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_path = QString::fromLocal8Bit(folder);
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("kelvra-smalldisk", folder, "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_why = QStringLiteral("tmpfs not mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::rmdir(folder);
        return;
    }
    m_ok = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH takes the mount away at once even if a file on it is still open, so the rmdir
    // below can succeed.
    if (m_ok)
        (void)::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    if (!m_path.isEmpty())
        (void)::rmdir(QFile::encodeName(m_path).constData());
}

bool DamageExamineeIndex(const QString& path)
{
    if (!ProgramFolder::exec(path, "INSERT INTO IDE (Code, FName, LName) WITH RECURSIVE n(i) AS (SELECT 1 "
                                   "UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i, 'first' || i, "
                                   "'last' || i FROM n"))
        return false;
    bool ok = false;
    // The fourth leaf of about fifteen, in tree order; a new examinee's names land elsewhere.
    const int page = ProgramFolder::column(path, "SELECT pageno FROM dbstat WHERE name = 'IDE_FName' AND "
                                                 "pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET 3")
                         .value(0)
                         .toInt(&ok);
    const int pageSize = ProgramFolder::column(path, "PRAGMA page_size").value(0).toInt();
    QFile f(path);
    // Past the 8 bytes of a leaf page's header: its cell pointers and cells.
    constexpr int header = 8;
    // Pages count from 1, and page 1 starts with the file's own header, so it is refused. Page 5
    // of 4096 bytes is overwritten from 4 * 4096 + 8 = 16392, for 4088 bytes, up to its end.
    ok = ok && page > 1 && pageSize > header && f.open(QIODevice::ReadWrite) &&
         f.seek(qint64(page - 1) * pageSize + header) &&
         f.write(QByteArray(pageSize - header, char(0xa5))) == pageSize - header;
    f.close();
    ok = ok && ProgramFolder::column(path, "PRAGMA quick_check") != QStringList{"ok"};
    if (!ok)
        qWarning("could not damage %s", qPrintable(path));
    return ok;
}
