#pragma once

#include <QString>

// Outcome of a core operation: success, or a failure with a message a window can show as it stands.
class Result
{
public:
    static Result success() { return Result(true, QString()); }
    static Result failure(const QString& message) { return Result(false, message); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& message() const { return m_message; }

private:
    Result(bool ok, const QString& message) : m_ok(ok), m_message(message) {}
    bool m_ok;
    QString m_message;
};
