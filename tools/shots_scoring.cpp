// The three charts for one sample examinee, the profile sheets with the clinic's logo.
#include "Shots.h"

#include "Catalogue.h"
#include "Frm2.h"
#include "Frm3.h"
#include "Frm4.h"
#include "ScoringEngine.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {
// A logo of our own: a teal disc with a white K, stored as a BMP the way the logo tool stores a file.
QByteArray sampleLogo()
{
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x00, 0x80, 0x80));
    p.setPen(Qt::NoPen);
    // The disc is 100 wide in an image of 160, so 30 stay free on each side. The letter is centred
    // in the same rectangle.
    p.drawEllipse(QRect(30, 0, 100, 100));
    // The disc was drawn without a pen; text needs one, or the letter would not appear.
    p.setPen(Qt::white);
    // Where this font is not installed Qt takes another, and the letter looks different.
    QFont f(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(30, 0, 100, 100), Qt::AlignCenter, QStringLiteral("K"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Makes up a full set of answers by formula and scores it with the real engine, so the charts get
// the same plausible values on every run.
QStringList sampleScores()
{
    ExamineeAnswers answers;
    // Every 23rd item stays unanswered; the rest get 1 to 6. Item 8 gives 56 % 6 + 1 = 3 and item
    // 9 gives 64 % 6 + 1 = 5: the item / 9 part skips a step every nine items, so the ratings do
    // not simply cycle.
    for (int item = 1; item <= Scoring::ItemCount; ++item)
        answers.set(item, item % 23 == 0 ? StoredAnswer() : StoredAnswer::rated((item * 7 + item / 9) % 6 + 1));
    const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(answers);
    QStringList out;
    for (int raw : sheet.raw)
        out << Scoring::RawScoreText(raw);
    return out;
}
} // namespace

KELVRA_SHOTS(charts)
{
    // The logo goes in as a hexadecimal blob literal, whose digits cannot end the quotes early. It
    // is stored before any chart is built.
    Shots::sql(DbFiles::Display, QStringLiteral("UPDATE Test SET ch1=1, Establishment_Logo=X'%1'")
                                     .arg(QString::fromLatin1(sampleLogo().toHex())));
    const QStringList scores = sampleScores();
    // The entries are used by position from here on, so a new one in the middle would shift all
    // the indexes below.
    const QStringList particulars{
        QStringLiteral("1"),        QStringLiteral("مريم"),       QStringLiteral("احمدي"),
        QStringLiteral("زن"),       QStringLiteral("34"),         QStringLiteral("متأهل"),
        QStringLiteral("کارشناسي"), QStringLiteral("1402/08/05"), QStringLiteral("آموزگار")};
    {
        auto* chart = new Frm2;
        // One flat list, scores first and particulars after them; the chart gets nothing else to
        // tell the two apart.
        chart->setFields(scores + particulars);
        Shots::save(chart, QStringLiteral("Frm2"));
        delete chart;
    }
    // Particulars longer than their boxes: set smaller, then shortened at their end.
    QStringList longOnes = particulars;
    longOnes[2] = QStringLiteral("طباطبايي اصفهاني نژاد کاظمي شيراز زادگان");
    longOnes[6] = QStringLiteral("فوق ليسانس روانشناسي باليني کودک و نوجوان");
    longOnes[8] = QStringLiteral("Mueller (ex-Berlin) von Hohenstein-Walde");
    {
        auto* chart = new Frm2;
        chart->setFields(scores + longOnes);
        Shots::save(chart, QStringLiteral("Frm2_long"));
        delete chart;
    }
    {
        auto* sheet = new Frm3;
        sheet->setScores(scores);
        // The sheet numbers its places differently from the list: place 1 takes both names joined
        // by a blank, place 5 takes entry 6 and place 9 takes entry 7.
        sheet->setParticular(1, longOnes.at(1) + QLatin1Char(' ') + longOnes.at(2));
        sheet->setParticular(5, longOnes.at(6));
        sheet->setParticular(9, particulars.at(7));
        Shots::save(sheet, QStringLiteral("Frm3_long"));
        delete sheet;
    }
    for (int n : {2, 3}) {
        // The cast gives both branches one type; without it the two pointer types would not fit in
        // one conditional expression.
        ProfileSheet* sheet = n == 2 ? static_cast<ProfileSheet*>(new Frm3) : new Frm4;
        sheet->setScores(scores);
        sheet->setParticular(0, particulars.at(0));
        sheet->setParticular(1, particulars.at(1) + QLatin1Char(' ') + particulars.at(2));
        sheet->setParticular(2, particulars.at(4));
        sheet->setParticular(3, particulars.at(5));
        sheet->setParticular(4, particulars.at(3));
        sheet->setParticular(5, particulars.at(6));
        // The group has no entry in the particulars, so it is given here directly.
        sheet->setParticular(6, QStringLiteral("C"));
        sheet->setParticular(9, particulars.at(7));
        Shots::save(sheet, n == 2 ? QStringLiteral("Frm3") : QStringLiteral("Frm4"));
        delete sheet;
    }
}
