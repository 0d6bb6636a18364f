/*
 * Shows four review thresholds, one text box each, and stores them again when the user saves.
 * Opening makes the controls if need be, reads the stored values through a short-lived store and
 * fills the boxes. Saving parses the boxes in order, stops at the first bad one, and otherwise
 * hands all four values over in a single write. Box, caption and rule are joined only by their
 * index, so Entries and Scoring::ThresholdRules have to stay in step.
 */
#include "QualityThresholdsPanel.h"

#include "Controls.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Fonts.h"
#include "Placement.h"
#include "QualitySettings.h"
#include "Version.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
struct Entry
{
    Scoring::Threshold which;
    QString caption;
};
// In the order of Scoring::ThresholdRules.
const Entry Entries[] = {
    {Scoring::Threshold::LongString, QStringLiteral("بلندترين رشته پاسخ يکسان، بيش از :")},
    {Scoring::Threshold::Irv, QStringLiteral("پراکندگي پاسخ ها، کمتر از :")},
    {Scoring::Threshold::EvenOdd, QStringLiteral("همساني زوج و فرد، کمتر از :")},
    {Scoring::Threshold::FastItems, QStringLiteral("سوالات زير 2 ثانيه، بيش از :")},
};
// %1 takes the caption, %2 and %3 the lowest and highest value; WholeNumber is appended for a rule
// that takes integers.
const QString OutOfRange = QStringLiteral("«%1» بايد عددي از %2 تا %3 باشد.");
const QString WholeNumber = QStringLiteral(" (عدد صحيح)");

QString rangeText(double v, bool whole)
{
    return whole ? QString::number(qRound(v)) : QString::number(v, 'f', 2);
}
} // namespace

QualityThresholdsPanel::QualityThresholdsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameQuality"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    hide();
}

void QualityThresholdsPanel::build()
{
    // The save button doubles as the mark that the controls exist; without this check each opening
    // would add a second set.
    if (m_save)
        return;
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);
    for (int n = 0; n < int(m_boxes.size()); ++n) {
        // Tops run 240, 720, 1200, 1680; the last row ends at 2085, just above the buttons at
        // 2220.
        const int top = 240 + 480 * n;
        auto* label = MakeElement<QLabel>(this, "LblQuality", n);
        label->setText(Entries[n].caption);
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PlaceTwips(label, 1800, top, 4035, 405);
        auto* box = MakeElement<QLineEdit>(this, "TxtQuality", n);
        box->setFont(Fonts::font(Fonts::Nazanin, 12));
        box->setAlignment(Qt::AlignCenter);
        box->setMaxLength(8);
        PlaceTwips(box, 600, top, 1080, 405);
        label->setBuddy(box);
        m_boxes[n] = box;
    }
    m_save = MakeControl<QPushButton>(this, "CmdQualitySave");
    m_save->setText(QStringLiteral("ذخيره "));
    m_save->setFont(font);
    PlaceTwips(m_save, 3195, 2220, 1500, 495);
    m_cancel = MakeControl<QPushButton>(this, "CmdQualityCancel");
    m_cancel->setText(QStringLiteral("انصراف"));
    m_cancel->setFont(font);
    PlaceTwips(m_cancel, 1380, 2220, 1500, 495);
    for (int n = 1; n < int(m_boxes.size()); ++n)
        setTabOrder(m_boxes[n - 1], m_boxes[n]);
    setTabOrder(m_boxes.back(), m_save);
    setTabOrder(m_save, m_cancel);
    connect(m_save, &QPushButton::clicked, this, &QualityThresholdsPanel::save);
    connect(m_cancel, &QPushButton::clicked, this, &QualityThresholdsPanel::closePanel);
}

void QualityThresholdsPanel::openPanel()
{
    build();
    // Read anew at each opening, so text typed earlier and not saved is overwritten by what is
    // stored.
    ExamineeStore store;
    const ResultOf<Scoring::ReviewThresholds> kept = QualitySettings::read(store);
    // What cannot be read is said; the panel then offers the defaults, which a save would keep.
    const Scoring::ReviewThresholds shown =
        StoreOk(window(), kept.result()) ? kept.value() : Scoring::DefaultReviewThresholds;
    for (int n = 0; n < int(m_boxes.size()); ++n)
        m_boxes[n]->setText(Scoring::ThresholdText(shown, Entries[n].which));
    PlaceTwips(this, 1620, 840, 6075, 2835);
    show();
    raise();
    m_boxes.front()->setFocus();
}

void QualityThresholdsPanel::closePanel()
{
    hide();
}

void QualityThresholdsPanel::save()
{
    // The defaults are only a start: the write below is reached after every box has replaced its
    // own threshold.
    Scoring::ReviewThresholds typed = Scoring::DefaultReviewThresholds;
    for (int n = 0; n < int(m_boxes.size()); ++n) {
        const Scoring::ThresholdRule& rule = Scoring::ThresholdRules[n];
        // The value goes to the threshold named by the rule, while openPanel filled the box by
        // Entries[n].which. Were the two orders to differ, a value would be saved under another
        // threshold.
        const std::optional<double> value = Scoring::ReadThreshold(rule.which, m_boxes[n]->text());
        if (!value) {
            // Nothing is kept until every entry is a value of its own.
            QString caption = Entries[n].caption;
            // The captions end in " :" for their place beside a box; inside the quoted message the
            // colon is dropped.
            caption.remove(QStringLiteral(" :"));
            Dialogs::message(window(),
                             OutOfRange.arg(caption, rangeText(rule.lowest, rule.whole),
                                            rangeText(rule.highest, rule.whole)) +
                                 (rule.whole ? WholeNumber : QString()),
                             AppTitle, QMessageBox::Warning);
            m_boxes[n]->setFocus();
            m_boxes[n]->selectAll();
            return;
        }
        Scoring::SetThreshold(typed, rule.which, *value);
    }
    ExamineeStore store;
    // Not kept: the panel stays open with what was typed, for another try.
    if (!StoreOk(window(), QualitySettings::write(store, typed)))
        return;
    closePanel();
}
