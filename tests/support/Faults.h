#pragma once

#include <QString>

#include <sys/resource.h>

// Faults of the file system made for a test.

// Root passes every permission check, so a read-only file or folder is only seen as such without that
// power: while one of these lives, the process has dropped it (from its effective set, put back after).
class WithoutFileOverride
{
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_changed = false;
};

// The disk fills up after limit bytes of any one file: writes past it fail with "File too large"
// (SIGXFSZ is ignored meanwhile, so the process lives on). The old limit comes back when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int);
    bool m_ok = false;
};

// A folder on a disk of its own of size bytes (a tmpfs), which fills up as a real disk does ("No space left
// on device"). Mounted in a mount namespace of this process's own, which the programs it starts share, so
// nothing stays mounted should the test die; needs the right to mount (the tests run as root).
class SmallDisk
{
public:
    explicit SmallDisk(long long size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return m_ok; }
    // Why it could not be made.
    const QString& why() const { return m_why; }
    // Whether this machine cannot give the test a mount namespace of its own (a chroot whose root is no
    // mount point): a small disk is then not made rather than mounted where others would see it.
    bool unavailable() const { return m_unavailable; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_why;
    bool m_ok = false;
    bool m_unavailable = false;
};

// An examinee file (DB/DB2.mdb as the program makes it) damaged as a failing disk damages one: a few
// thousand examinees, then one leaf page in the middle of the first-name index overwritten past its
// header. The tables' list and their fields still read, so the start-up check passes, and SQLite takes
// new rows into it without a word (they reach other pages); its quick check finds the damage. False (with
// a warning) when the file could not be made so.
bool DamageExamineeIndex(const QString& path);
