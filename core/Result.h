#pragma once

#include <QString>

#include <utility>

// Outcome of a core operation: success, or a failure with a message a window can show as it stands.
class [[nodiscard]] Result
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

// A value, or the failure that kept it from being read: a count that could not be read never reads as 0.
template <typename T> class [[nodiscard]] ResultOf
{
public:
    ResultOf(T value) : m_value(std::move(value)), m_ok(true) {}
    ResultOf(const Result& failed) : m_value(), m_ok(failed.ok()), m_message(failed.message()) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    // Only meaningful when ok().
    const T& value() const { return m_value; }
    const QString& message() const { return m_message; }
    Result result() const { return m_ok ? Result::success() : Result::failure(m_message); }

private:
    T m_value;
    bool m_ok;
    QString m_message;
};
