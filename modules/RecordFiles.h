#pragma once

#include "ExamineeExport.h"
#include "ExamineeImport.h"

#include <QtPlugin>

// The examinee list's export and import, in the module kelvra_records (libkelvra_records.so in the
// program folder), loaded through Modules::records when the user first asks for either.
class RecordFiles
{
public:
    virtual ~RecordFiles() = default;
    virtual std::optional<Export::Format> formatNamed(const QString& suffix) = 0;
    virtual Export::ExportOutcome exportExaminees(ExamineeStore& store, Export::Format format,
                                                  const QString& target, const ExamineeFilter& filter,
                                                  const std::function<bool(const Export::ExportProgress&)>& onProgress) = 0;
    virtual Import::ImportOutcome importFile(ExamineeStore& store, const QString& file, Import::InputFormat format,
                                             const Import::ImportOptions& options) = 0;
};

#define KelvraRecordFiles_iid "org.kelvra.RecordFiles/1"
Q_DECLARE_INTERFACE(RecordFiles, KelvraRecordFiles_iid)
