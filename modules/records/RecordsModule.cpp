/*
 * Puts the examinee export and import behind the RecordFiles interface as a Qt plugin, each call
 * handed straight on to the Export and Import functions.
 */
#include "RecordFiles.h"

#include <QObject>

// QObject stands first among the bases because moc requires it. Q_INTERFACES is what lets the
// qobject_cast in Modules.cpp find RecordFiles in the loaded object.
class RecordsModule final : public QObject, public RecordFiles
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KelvraRecordFiles_iid)
    Q_INTERFACES(RecordFiles)

public:
    std::optional<Export::Format> formatNamed(const QString& suffix) override { return Export::FormatNamed(suffix); }

    Export::ExportOutcome exportExaminees(ExamineeStore& store, Export::Format format, const QString& target,
                                          const ExamineeFilter& filter,
                                          const std::function<bool(const Export::ExportProgress&)>& onProgress) override
    {
        return Export::ExportExaminees(store, format, target, filter, onProgress);
    }

    Import::ImportOutcome importFile(ExamineeStore& store, const QString& file, Import::InputFormat format,
                                     const Import::ImportOptions& options) override
    {
        return Import::ImportFile(store, file, format, options);
    }
};

#include "RecordsModule.moc"
