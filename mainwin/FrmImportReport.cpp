/*
 * Builds the dialog that lists an import's refusals and asks whether to go on with the rows that
 * passed. The constructor fills the window from its arguments: a caption with the counts, a grid
 * with one row per refusal, worded by shownReason, and two buttons. It writes nothing itself; the
 * choice goes back as the dialog's result, accepted to import the rest and rejected to leave it.
 */
#include "FrmImportReport.h"

#include "Controls.h"
#include "Fonts.h"
#include "LeftToRight.h"
#include "QuestionnaireLayout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

// Words a refusal by its kind, which also decides what value and other hold: for FieldCount they
// are the row's own cell count and the header's, for Repeated the code and the line where it also
// stands. sheetRows picks the word for a row.
QString FrmImportReport::shownReason(const Import::Refusal& r, bool sheetRows)
{
    const QString line = sheetRows ? QStringLiteral("رديف") : QStringLiteral("سطر");
    switch (r.kind) {
    case Import::RefusalKind::FieldCount:
        return QStringLiteral("اين %1 %2 خانه دارد و سطر نام ستون ها %3 خانه").arg(line, r.value).arg(r.other);
    case Import::RefusalKind::NotText:
        return QStringLiteral("متن اين خانه UTF-8 نيست و خوانده نمي شود");
    case Import::RefusalKind::Answer:
        // The typed text goes in last: a later arg call scans the result of the one before, so a
        // percent marker inside an answer is not taken for a placeholder.
        return QStringLiteral("پاسخ بايد خالي يا 0 تا %1 باشد، نه «%2»")
            .arg(Questionnaire::HighestAnswer)
            .arg(LeftToRightPiece(r.value));
    case Import::RefusalKind::Required:
        return QStringLiteral("اين خانه نبايد خالي باشد");
    case Import::RefusalKind::InvisibleCode:
        return QStringLiteral("کد نويسه اي ديده نشدني (مانند شکستن سطر) دارد");
    case Import::RefusalKind::Date:
        return QStringLiteral("«%1» تاريخ شمسي درستي (سال/ماه/روز) نيست").arg(LeftToRightPiece(r.value));
    case Import::RefusalKind::Taken:
        return QStringLiteral("آزمودني ديگري با کد %1 ثبت شده است").arg(LeftToRightPiece(r.value));
    case Import::RefusalKind::Repeated:
        return QStringLiteral("کد %1 در %2 %3 هم آمده است").arg(LeftToRightPiece(r.value), line).arg(r.other);
    }
    // A kind without a case above still gets a text, the refusal's own reason.
    return r.reason;
}

FrmImportReport::FrmImportReport(const QVector<Import::Refusal>& refused, qint64 rows, qint64 good,
                                 bool sheetRows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImportReport"));
    setWindowTitle(QStringLiteral("سطرهاي پذيرفته نشده"));
    setLayoutDirection(Qt::RightToLeft);
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);

    QSet<qint64> lines;
    for (const Import::Refusal& r : refused)
        lines.insert(r.line);
    auto* caption = MakeControl<QLabel>(this, "LblRefused");
    caption->setFont(Fonts::font(Fonts::Tahoma, 9, true));
    caption->setWordWrap(true);
    caption->setText(QStringLiteral("%1 سطر از %2 سطر فايل پذيرفته نشد؛ هنوز هيچ آزمودني اي ثبت نشده است.")
                         .arg(lines.size())
                         .arg(rows) +
                     (good > 0 ? QStringLiteral(" مي توانيد %1 سطر ديگر را وارد کنيد و اين سطرها را کنار بگذاريد.")
                                     .arg(good)
                               : QString()));
    layout->addWidget(caption);

    m_grid = MakeControl<QTableWidget>(this, "GridRefused");
    m_grid->setFont(Fonts::font(Fonts::Tahoma, 9));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    m_grid->setAccessibleName(QStringLiteral("سطرهاي پذيرفته نشده"));
    const QStringList headers = {sheetRows ? QStringLiteral("رديف") : QStringLiteral("سطر"),
                                 QStringLiteral("ستون"), QStringLiteral("دليل")};
    m_grid->setColumnCount(int(headers.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setRowCount(int(refused.size()));
    for (int i = 0; i < refused.size(); ++i) {
        const Import::Refusal& r = refused[i];
        const QString cells[] = {QString::number(r.line), r.column, shownReason(r, sheetRows)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The reason cell shows the Persian wording, and its tooltip keeps the reason as the
            // import gave it.
            item->setToolTip(c == 2 ? r.reason : QString());
            m_grid->setItem(i, c, item);
        }
    }
    m_grid->resizeColumnsToContents();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid);

    auto* buttons = new QHBoxLayout;
    auto* rest = MakeControl<QPushButton>(this, "CmdImportRest");
    rest->setText(QStringLiteral("وارد کردن %1 سطر ديگر").arg(good));
    rest->setVisible(good > 0);
    // Push buttons in a QDialog are auto-default unless told otherwise; with that off on both,
    // Enter does not start the import.
    rest->setAutoDefault(false);
    connect(rest, &QPushButton::clicked, this, &QDialog::accept);
    auto* close = MakeControl<QPushButton>(this, "CmdClose");
    close->setText(good > 0 ? QStringLiteral("انصراف") : QStringLiteral("بستن"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(rest);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
}
