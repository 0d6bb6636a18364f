#pragma once

#include "CommandLine.h"
#include "StoreChoice.h"

#include <QString>
#include <QStringList>

// The command line of kelvra-migrate, read without touching any file or server.
namespace Migration {

enum class Direction
{
    ToServer,
    FromServer,
};

struct MigrateRequest
{
    Direction direction = Direction::ToServer;
    ServerAddress server;
    QString folder; // the clinic's folder; empty for the program's own (only with --to)
};

using ParsedArguments = CommandLine::Parsed<MigrateRequest>;

[[nodiscard]] ParsedArguments ParseMigrateArguments(const QStringList& arguments);

QString MigrateUsage();
QString MigrateHelp();

} // namespace Migration
