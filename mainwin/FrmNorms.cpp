/*
 * Lets the user enter a standard deviation and a reliability per scale, beside what the clinic's
 * own examinees give. The constructor runs build, which makes the boxes, and then load, which
 * fills them from the store and keeps the same values in m_stored. save parses the boxes, stops at
 * the first refused value, and writes just those that differ from m_stored. The clinic column is
 * filled by a callback and is not saved.
 */
#include "FrmNorms.h"

#include "ClinicNorms.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Fonts.h"
#include "Placement.h"
#include "Twips.h"
#include "Version.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QShortcut>

namespace {
const QString Caption = QStringLiteral("انحراف معيار و پايايي طرحواره ها");
// The marker takes Scoring::MinimumClinicSample, the constant clinicText tests for its check mark,
// so the explanation and the marks agree.
const QString Explanation =
    QStringLiteral("شاخص تغيير پايا با انحراف معيار و پايايي هر طرحواره محاسبه مي شود. طرحواره اي که دست کم "
                   "%1 آزمودني با اجراي کامل در کلينيک دارد از داده هاي کلينيک مي گيرد؛ براي بقيه مقادير اين "
                   "صفحه به کار مي رود (از راهنماي آزمون يا پژوهشي که به آن اعتماد داريد).");
const QString BadSd = QStringLiteral("انحراف معيار طرحواره %1 بايد عددي بزرگتر از صفر باشد.");
const QString BadR = QStringLiteral("پايايي طرحواره %1 بايد عددي بيشتر از 0 و کمتر از 1 باشد.");
const QString Saved = QStringLiteral("تغييرات با موفقيت ذخيره شد");

// Lengths are in twips until Px or PlaceTwips converts them. Row k starts at RowTop + RowHeight *
// k: row 0 at 1320, row 2 at 2070.
constexpr int RowTop = 1320;
constexpr int RowHeight = 375;
constexpr int Width = 9000;

// Words one scale's clinic figures: the count, then SD and r where they are present, to two
// decimals. 12 examinees with an SD of 4.256 and no alpha give the count and SD 4.26. The mark
// goes by the count alone, and a count equal to the minimum earns it.
QString clinicText(const Scoring::ScaleStatistics& s)
{
    if (s.examinees == 0)
        return QStringLiteral("آزمودني کامل ندارد");
    QString text = QStringLiteral("%1 نفر").arg(s.examinees);
    if (s.sd)
        text += QStringLiteral("، SD %1").arg(*s.sd, 0, 'f', 2);
    if (s.alpha)
        text += QStringLiteral("، r %1").arg(*s.alpha, 0, 'f', 2);
    if (s.examinees >= Scoring::MinimumClinicSample)
        text += QStringLiteral(" ✓");
    return text;
}
} // namespace

FrmNorms::FrmNorms(QWidget* parent) : QDialog(parent), m_store(std::make_unique<ExamineeStore>())
{
    setObjectName(QStringLiteral("FrmNorms"));
    setWindowTitle(Caption);
    setLayoutDirection(Qt::RightToLeft);
    // The 900 below the last row holds the buttons: they start 240 down and are 450 high, which
    // leaves 210 under them.
    setFixedSize(Px(Width), Px(RowTop + RowHeight * Questionnaire::ScaleCount + 900));
    build();
    load();
}

// Defined where ExamineeStore is a complete type, which the unique_ptr needs to delete it.
FrmNorms::~FrmNorms() = default;

void FrmNorms::build()
{
    const QFont font = Fonts::font(Fonts::Nazanin, 10, true);
    const QFont small = Fonts::font(Fonts::Tahoma, 8);
    auto* explanation = MakeControl<QLabel>(this, "lblExplanation");
    explanation->setText(Explanation.arg(Scoring::MinimumClinicSample));
    explanation->setFont(small);
    explanation->setWordWrap(true);
    PlaceTwips(explanation, 180, 90, Width - 360, 780);
    const struct
    {
        const char* name;
        QString text;
        int left, width;
    } headings[] = {
        {"lblSdHeading", QStringLiteral("انحراف معيار"), 4620, 1200},
        {"lblRHeading", QStringLiteral("پايايي"), 3360, 1200},
        {"lblClinicHeading", QStringLiteral("داده هاي کلينيک (✓ به کار مي رود)"), 180, 3150},
    };
    for (const auto& h : headings) {
        auto* l = MakeControl<QLabel>(this, h.name);
        l->setText(h.text);
        l->setFont(font);
        l->setAlignment(Qt::AlignCenter);
        PlaceTwips(l, h.left, 900, h.width, 375);
    }
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const int top = RowTop + RowHeight * k;
        auto* caption = MakeControl<QLabel>(this, qPrintable(ArrayName("lblScale", k)));
        caption->setText(Questionnaire::Scales[k].caption.toString());
        caption->setFont(small);
        // In a right-to-left window Qt mirrors a plain AlignRight to the left; AlignAbsolute keeps
        // the text at the right edge.
        caption->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        PlaceTwips(caption, 5940, top, 2880, RowHeight - 30);
        m_sd[k] = MakeElement<QLineEdit>(this, "txtSd", k);
        m_r[k] = MakeElement<QLineEdit>(this, "txtR", k);
        for (QLineEdit* box : {m_sd[k], m_r[k]}) {
            box->setFont(small);
            box->setAlignment(Qt::AlignCenter);
            box->setLayoutDirection(Qt::LeftToRight);
        }
        PlaceTwips(m_sd[k], 4680, top, 1080, RowHeight - 30);
        PlaceTwips(m_r[k], 3420, top, 1080, RowHeight - 30);
        caption->setBuddy(m_sd[k]);
        m_clinic[k] = MakeElement<QLabel>(this, "lblClinic", k);
        m_clinic[k]->setFont(small);
        m_clinic[k]->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        PlaceTwips(m_clinic[k], 180, top, 3150, RowHeight - 30);
    }
    const int buttonsTop = RowTop + RowHeight * Questionnaire::ScaleCount + 240;
    m_save = MakeControl<QPushButton>(this, "cmdSaveNorms");
    m_save->setText(QStringLiteral("ذخيره "));
    m_cancel = MakeControl<QPushButton>(this, "cmdCancelNorms");
    m_cancel->setText(QStringLiteral("انصراف"));
    for (QPushButton* b : {m_save, m_cancel}) {
        b->setFont(Fonts::font(Fonts::Nazanin, 12, true));
        b->setAutoDefault(false);
    }
    PlaceTwips(m_save, 5400, buttonsTop, 1500, 450);
    PlaceTwips(m_cancel, 3600, buttonsTop, 1500, 450);
    // The window closes as accepted only once save succeeds; a refused value or a failed write
    // leaves it open with the typed texts in place.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmNorms::load()
{
    const ResultOf<Scoring::EnteredNorms> stored = ClinicNorms::entered(*m_store);
    if (!StoreOk(this, stored.result()))
        return;
    m_stored = stored.value();
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        m_sd[k]->setText(ClinicNorms::ValueText(m_stored[k].sd));
        m_r[k]->setText(ClinicNorms::ValueText(m_stored[k].reliability));
    }
    // What the clinic's own examinees give, for comparison; the window works without it, and does not
    // wait while they are worked out after a write.
    m_ready = true;
    // A false return puts dots in the labels; the callback replaces them with the figures, or with
    // blanks when the result is a failure.
    if (!ClinicNorms::whenReady(this, [this](const ResultOf<Scoring::ClinicStatistics>& clinic) {
            for (int k = 0; k < Questionnaire::ScaleCount; ++k)
                m_clinic[k]->setText(clinic ? clinicText(clinic.value()[k]) : QString());
        })) {
        for (QLabel* l : m_clinic)
            l->setText(QStringLiteral("..."));
    }
}

bool FrmNorms::save()
{
    // Every value is checked before anything is stored, so a refused value stores none of the others.
    Scoring::EnteredNorms typed;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const QString code = Questionnaire::Scales[k].code.toString();
        const QString sdText = m_sd[k]->text().trimmed();
        const QString rText = m_r[k]->text().trimmed();
        typed[k].sd = ClinicNorms::ValueOf(sdText);
        typed[k].reliability = ClinicNorms::ValueOf(rText);
        // An empty box passes; any other text must parse to a number above 0. The test on the raw
        // text is what tells an empty box from an unreadable one.
        if (!sdText.isEmpty() && (!typed[k].sd || *typed[k].sd <= 0)) {
            Dialogs::message(this, BadSd.arg(code), AppTitle, QMessageBox::Warning);
            m_sd[k]->setFocus();
            return false;
        }
        // Both ends are excluded: 0.85 passes, 0 and 1 are refused.
        if (!rText.isEmpty() &&
            (!typed[k].reliability || *typed[k].reliability <= 0 || *typed[k].reliability >= 1)) {
            Dialogs::message(this, BadR.arg(code), AppTitle, QMessageBox::Warning);
            m_r[k]->setFocus();
            return false;
        }
    }
    // The values that changed, stored together: all of them or none.
    QMap<QString, QString> changed;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        // The comparison is between parsed values, not texts, and SD and reliability are separate
        // settings, so changing one does not rewrite the other.
        if (typed[k].sd != m_stored[k].sd)
            changed.insert(ClinicNorms::SdSetting(k), ClinicNorms::ValueText(typed[k].sd));
        if (typed[k].reliability != m_stored[k].reliability)
            changed.insert(ClinicNorms::ReliabilitySetting(k), ClinicNorms::ValueText(typed[k].reliability));
    }
    // With nothing changed the store is not called, yet the notice still shows and the window
    // closes. After a failed write m_stored keeps the old values, so another try finds the same
    // differences.
    if (!changed.isEmpty() && !StoreOk(this, m_store->setClinicValues(changed)))
        return false;
    m_stored = typed;
    Dialogs::notice(this, Saved, 1000);
    return true;
}
