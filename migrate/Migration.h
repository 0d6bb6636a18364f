#pragma once

#include "Result.h"
#include "StoreChoice.h"

#include <QString>

#include <functional>

// Moving a clinic between its four files and a PostgreSQL server, whole and checked: every table's rows
// with their IDs, counted and summed on both sides before anything is kept.
namespace Migration {

struct Outcome
{
    Result result = Result::success();
    // The rows did not come out as they went in: nothing was kept.
    bool mismatch = false;
    // The counts and sums of both sides, once the copy got that far.
    QString report;
};

// Where a migration tells how far it has got, a line at a time.
using Progress = std::function<void(const QString& line)>;

// The clinic's files in folder onto the server, into a database without Kelvra's tables or with only the
// rows a first start makes there (which the files' rows replace), in one transaction that is committed
// only when the server's rows read back equal the files'. The files are only read.
Outcome CopyFilesToServer(const QString& folder, const ServerAddress& server, const Progress& progress);

// The clinic's tables on the server into new files in folder (made when missing), which must hold none of
// the four. The files are made and filled beside their places and take them only when their rows read
// back equal the server's. The server is only read, in one snapshot.
Outcome CopyServerToFiles(const ServerAddress& server, const QString& folder, const Progress& progress);

} // namespace Migration
