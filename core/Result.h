#pragma once

#include <QString>

#include <utility>

// What kind of failure a store operation met, so that callers decide on it and only the window turns it
// into words.
enum class FailureKind
{
    Busy,               // another program held the file for the whole wait of one action
    Duplicate,          // the code (or another unique value) is taken
    NotFound,           // no such examinee, row or file
    Damaged,            // the file is not a sound database
    DiskFullOrReadOnly, // nothing can be written there: the disk is full, the file or folder read only
    ConnectionLost,     // the file was removed or replaced under the program, or is not open
    Invalid,            // the request itself is refused (an empty code, say)
    Stale,              // another workstation changed what this one read, since it read it
    Cancelled,          // the user stopped it before it was done
    Other,
};

// Outcome of a core operation: success, or a failure with its kind and a message a window can show as it
// stands.
class [[nodiscard]] Result
{
public:
    static Result success() { return Result(true, FailureKind::Other, QString()); }
    static Result failure(const QString& message) { return Result(false, FailureKind::Other, message); }
    static Result failure(FailureKind kind, const QString& message) { return Result(false, kind, message); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& message() const { return m_message; }
    // Only meaningful when !ok().
    FailureKind kind() const { return m_kind; }
    bool is(FailureKind kind) const { return !m_ok && m_kind == kind; }
    // The same failure worded afresh for the user; the kind stays.
    Result reworded(const QString& message) const { return Result(m_ok, m_kind, message); }

private:
    Result(bool ok, FailureKind kind, const QString& message) : m_ok(ok), m_kind(kind), m_message(message) {}
    bool m_ok;
    FailureKind m_kind;
    QString m_message;
};

// A value, or the failure that kept it from being read: a count that could not be read never reads as 0.
template <typename T> class [[nodiscard]] ResultOf
{
public:
    ResultOf(T value) : m_value(std::move(value)), m_failure(Result::success()) {}
    ResultOf(const Result& failed) : m_value(), m_failure(failed) {}

    bool ok() const { return m_failure.ok(); }
    explicit operator bool() const { return ok(); }
    // Only meaningful when ok().
    const T& value() const { return m_value; }
    const QString& message() const { return m_failure.message(); }
    FailureKind kind() const { return m_failure.kind(); }
    bool is(FailureKind kind) const { return m_failure.is(kind); }
    Result result() const { return m_failure; }

private:
    T m_value;
    Result m_failure;
};
