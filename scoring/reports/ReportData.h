#pragma once

#include "Examinee.h"
#include "QuestionnaireLayout.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>

// What the two printed reports show, as texts the scoring window writes in before the preview opens. The
// reports bind to no field and know no scale table: captions, scores and lists arrive here as shown.

namespace Scoring {
struct HandedSheet;
struct QualityIndices;
struct ReviewThresholds;
struct ComparisonSheet;
}

constexpr int ReportScaleCount = Questionnaire::ScaleCount;
using ScaleTexts = std::array<QString, ReportScaleCount>;

// One row of the score report's page of response-quality indices, as printed.
struct QualityRow
{
    QString caption;
    QString figure; // "—" where the index is undefined
    QString limit;  // the threshold past which it asks for review; empty for an index without one
    QString mark;   // said for an index past its threshold, else empty
};

// The score report: clinic, particulars and the 16 raw scores.
struct DataRPrint
{
    QString clinicName;  // Theme field Name (Text3(26))
    QString address;     // Theme field Adress (Text3(25))
    QString firstName;   // IDE field FName (Text3(17))
    QString lastName;    // IDE field LName (Text3(18))
    QString age;         // IDE field Sen (Text3(20))
    QString education;   // IDE field Tahsil (Text3(22))
    QString date;        // IDE field Date (Text3(23))
    ScaleTexts captions; // in scale order, as the scoring window writes them
    ScaleTexts scores;   // raw scores in scale order, Text3(0) to Text3(15)
    // Rows of the report's data source (the examinee's Answer rows): one page each.
    int rows = 1;
    // The Solar Hijri day the sheet was typed twice and settled; empty when it was not, and then the
    // report has no line for it.
    QString verifiedOn;
    // A second page after each page of scores: the response-quality indices of the same answers. No rows,
    // no second page.
    QList<QualityRow> quality;
};

// The item-lists report: logo, particulars, the unanswered count and the rated-5 and rated-6 lists.
struct DR2
{
    QString firstName;      // IDE field FName (Text3(17)); printed as FName, one blank, LName
    QString lastName;       // IDE field LName (Text3(18))
    QString sex;            // IDE field Jens (Text3(19))
    QString age;            // IDE field Sen (Text3(20))
    QString marital;        // IDE field Taahol (Text3(21))
    QString education;      // IDE field Tahsil (Text3(22))
    QString date;           // IDE field Date (Text3(23))
    QString occupation;     // IDE field Time (Text3(24))
    QString unanswered;     // the unanswered count in decimal digits (Lblbedon)
    ScaleTexts captions;    // in scale order; "is" written without blanks around the hyphen
    ScaleTexts rated5;      // rated-5 lists in scale order (Tb56t(1) to Tb56t(16))
    ScaleTexts rated6;      // rated-6 lists in scale order (Tb56t2(1) to Tb56t2(16))
    QByteArray logo;        // Test field Establishment_Logo: the bytes of a BMP, ICO, JPEG or GIF file
    bool logoShown = false; // Test field ch1 not 0
    // Rows of the report's data source (table Theme): one page each.
    int rows = 1;
};

// The score report of a sheet the scoring window handed over, with its number of pages.
DataRPrint ScoreReportOf(const Scoring::HandedSheet& sheet, int rows);
// The rows of the indices page: each index's caption, figure, threshold and mark.
QList<QualityRow> QualityRowsOf(const Scoring::QualityIndices& indices, const Scoring::ReviewThresholds& thresholds);
// The item-lists report of a handed sheet, with its number of pages and the clinic's logo as stored.
DR2 ItemListsOf(const Scoring::HandedSheet& sheet, int rows, const QByteArray& logo, bool logoShown);

// The comparison of two administrations: the examinee, which two, and per scale the row the comparison
// window shows, with its notes and where SD and r came from.
constexpr int CompareColumnCount = 7; // scale, earlier, current, change, RCI, result, source
struct DRCompare
{
    QString clinicName;
    QString name; // FName, one blank, LName
    QString code;
    QString earlierName;
    QString currentName;
    std::array<QString, CompareColumnCount> headings;
    std::array<std::array<QString, CompareColumnCount>, ReportScaleCount> cells;
    QString sources;
    QStringList notes;
    int rows = 1; // one page
};
// The comparison report of the window's sheet.
DRCompare ComparisonReportOf(const Scoring::ComparisonSheet& sheet, const Particulars& examinee,
                             const QString& clinicName);
// Where the comparison report prints a cell of its table, in twips on its band; row -1 is the headings.
QRectF CompareCell(int row, int column);
// The headings of the comparison's columns, right to left, as the window and the report write them.
const std::array<QString, CompareColumnCount>& CompareHeadings();
