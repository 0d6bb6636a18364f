#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The reading of a command-line program's arguments, shared by kelvra-export, kelvra-import and
// kelvra-migrate: each keeps only its own options and what they mean.
namespace CommandLine {

// How the reading of a line ended: help asked for, or the one bad argument.
struct Outcome
{
    bool help = false;
    QString error; // a bad argument, said in one line; empty when the arguments hold
};

template <typename Request>
struct Parsed : Outcome
{
    Request request;
};

struct Grammar
{
    QStringList flags;  // options that take no value
    QStringList valued; // options that take one, as --option=value or --option value
    // How an argument that is neither is told, from the option (without its =value) and the argument as
    // written; without it, "unknown argument: " and the argument as written.
    std::function<QString(const QString& option, const QString& written)> unknown;
};

// What a program makes of one option: value is empty for a flag; returns why it is refused, or nothing.
using Take = std::function<QString(const QString& option, const QString& value)>;

// Reads the arguments in their order, handing each option to take. --help or -h ends the reading as help;
// the first refusal, the reading's own or take's, ends it with that error. Returns true when every
// argument was taken, for the program's checks of the whole line.
[[nodiscard]] bool Read(const QStringList& arguments, const Grammar& grammar, Outcome& outcome, const Take& take);

} // namespace CommandLine
