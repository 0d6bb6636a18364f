#include "FrmHistory.h"

#include "Controls.h"
#include "Examinee.h"
#include "Fonts.h"
#include "LeftToRight.h"
#include "SolarCalendar.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QStyle>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QString FrmHistory::shownTime(const QString& utc)
{
    // Qt shifts the time only if the text carries its UTC mark or an offset; bare ISO text is read
    // as local time already.
    QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!at.isValid())
        return utc;
    // Converted before the date is taken, because the local day can differ: 21:30 UTC on a machine
    // at +03:30 is 01:00 of the next day.
    at = at.toLocalTime();
    return SolarDate(at.date()) + QStringLiteral("  ") + at.time().toString(QStringLiteral("HH:mm:ss"));
}

QString FrmHistory::shownAction(const QString& action)
{
    static const QHash<QString, QString> names = {
        {AuditAction::Create, QStringLiteral("ثبت نام")},
        {AuditAction::Change, QStringLiteral("تغيير مشخصات")},
        {AuditAction::Code, QStringLiteral("تغيير کد")},
        {AuditAction::Answer, QStringLiteral("تغيير پاسخ")},
        {AuditAction::Delete, QStringLiteral("حذف")},
        {AuditAction::Verify, QStringLiteral("تاييد پاسخنامه")},
        {AuditAction::Unverify, QStringLiteral("لغو تاييد پاسخنامه")},
        {AuditAction::Restore, QStringLiteral("بازيابي")},
        {AuditAction::Import, QStringLiteral("ورود از فايل")},
        {AuditAction::Archive, QStringLiteral("بايگاني آزمون")},
        {AuditAction::Setting, QStringLiteral("تغيير تنظيمات")},
    };
    return names.value(action, action);
}

QString FrmHistory::shownField(const QString& field)
{
    for (int i = 0; i < int(ParticularFields.size()); ++i) {
        if (field != QLatin1String(ParticularFields[i].name))
            continue;
        // A history lists changes long after the registration, so its date says which date it is.
        if (field == QLatin1String("Date"))
            return QStringLiteral("تاريخ ثبت");
        return ParticularFields[i].caption;
    }
    // The 205 answers an import brought or an archiving kept, a character each.
    if (field == QLatin1String("Answers"))
        return QStringLiteral("پاسخ ها");
    // An archived administration's number and what made its answers.
    if (field == QLatin1String("Administration"))
        return QStringLiteral("شماره آزمون");
    if (field == QLatin1String("Mode"))
        return QStringLiteral("شيوه اجرا");
    // The count of answers the two typings of a sheet disagreed on.
    if (field == QLatin1String("Mismatches"))
        return QStringLiteral("تعداد اختلاف ها");
    bool item = false;
    const int number = field.toInt(&item);
    if (item && Questionnaire::IsItem(number))
        return QStringLiteral("سوال %1").arg(number);
    return field;
}

FrmHistory::FrmHistory(const QString& code, const QVector<AuditRecord>& rows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(QStringLiteral("تاريخچه تغييرات آزمودني %1").arg(LeftToRightPiece(code)));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 440);
    auto* layout = new QVBoxLayout(this);

    auto* caption = MakeControl<QLabel>(this, "LblHistory");
    caption->setFont(Fonts::font(Fonts::Tahoma, 9, true));
    caption->setText(rows.isEmpty()
                         ? QStringLiteral("براي اين آزمودني تغييري ثبت نشده است.")
                         : QStringLiteral("%1 تغيير ثبت شده، تازه ترين در بالا؛ زمان ها به وقت اين رايانه.")
                               .arg(rows.size()));
    layout->addWidget(caption);

    m_grid = MakeControl<QTableWidget>(this, "GridHistory");
    m_grid->setFont(Fonts::font(Fonts::Tahoma, 9));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    m_grid->setAccessibleName(QStringLiteral("تاريخچه تغييرات"));
    const QStringList headers = {QStringLiteral("زمان"),        QStringLiteral("کار"),
                                 QStringLiteral("فيلد"),        QStringLiteral("مقدار پيشين"),
                                 QStringLiteral("مقدار تازه"), QStringLiteral("کاربر"),
                                 QStringLiteral("رايانه")};
    m_grid->setColumnCount(int(headers.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const AuditRecord& a = rows.at(r);
        const QString cells[] = {shownTime(a.at),  shownAction(a.action), shownField(a.field), a.oldValue,
                                 a.newValue,       a.user,                a.workstation};
        for (int c = 0; c < int(headers.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_grid->setItem(r, c, item);
        }
    }
    // Each column as wide as its longest text up to a share of the window, so that one long value (a name
    // of hundreds of letters) does not push the user and the workstation out of view; what does not fit is
    // elided at its end and shown whole in its tooltip.
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setWordWrap(false);
    m_grid->resizeColumnsToContents();
    const int widest[] = {140, 120, 100, 140, 140, 110, 110};
    static_assert(sizeof(widest) / sizeof(widest[0]) == 7);
    const QFontMetrics metrics(m_grid->font());
    const int margin = m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const int width = qMin(m_grid->columnWidth(c), widest[c]);
        m_grid->setColumnWidth(c, width);
        for (int r = 0; r < m_grid->rowCount(); ++r) {
            QTableWidgetItem* item = m_grid->item(r, c);
            // Less the cell's margins on both sides: a text wider than that is elided.
            if (metrics.horizontalAdvance(item->text()) > width - 2 * (margin + 1))
                item->setToolTip(item->text());
        }
    }
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid);

    auto* close = MakeControl<QPushButton>(this, "CmdClose");
    close->setText(QStringLiteral("بستن"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignLeft);
}
