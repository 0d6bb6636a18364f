/*
 * Lays out a column of buttons the first time the panel is opened and turns a click into either
 * themeChosen() with the theme's number or a plain hide. openPanel() builds, places, shows and
 * raises the frame in that order. closePanel() only hides it, so the same buttons serve the next
 * opening.
 */
#include "ThemeListPanel.h"

#include "Controls.h"
#include "Fonts.h"
#include "Placement.h"

#include <QPushButton>

ThemeListPanel::ThemeListPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame6"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    hide();
}

void ThemeListPanel::build()
{
    // Built when first opened: until then its fonts would only delay the main window's start.
    if (m_built)
        return;
    // Without this mark a second opening would stack another set of buttons on the first.
    m_built = true;
    struct Button
    {
        const char* name;
        QString caption;
        int number; // 0: the exit
    };
    // Top to bottom; the captions keep their blanks.
    const Button buttons[] = {
        {"Command45", QStringLiteral(" تم شماره 1"), 1},  {"Command44", QStringLiteral("تم شماره 2"), 2},
        {"Command43", QStringLiteral("تم شماره 3"), 3},   {"Command42", QStringLiteral("تم شماره 4"), 4},
        {"Command50", QStringLiteral(" تم شماره 5"), 5},  {"Command49", QStringLiteral("تم شماره 6"), 6},
        {"Command48", QStringLiteral("تم شماره 7"), 7},   {"Command47", QStringLiteral("تم شماره 8"), 8},
        {"Command41", QStringLiteral("تم شماره 9"), 9},   {"Command52", QStringLiteral("تم شماره 10 "), 10},
        {"Command53", QStringLiteral("تم شماره 11"), 11}, {"Command46", QStringLiteral("خروج"), 0},
    };
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);
    int top = 180;
    QPushButton* previous = nullptr;
    for (const Button& b : buttons) {
        auto* button = MakeControl<QPushButton>(this, b.name);
        button->setText(b.caption);
        button->setFont(font);
        PlaceTwips(button, 300, top, 1995, 495);
        // In twips: buttons 495 high, 600 apart, leave gaps of 105. The twelfth starts at 180 + 11
        // * 600 = 6780 and ends at 7275, inside the 7575 that openPanel() gives the frame.
        top += 600;
        if (b.number > 0)
            connect(button, &QPushButton::clicked, this, [this, n = b.number] { Q_EMIT themeChosen(n); });
        else
            connect(button, &QPushButton::clicked, this, &ThemeListPanel::closePanel);
        // Chained in table order, so moving a row moves the button for the eye and the keyboard
        // alike.
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
}

void ThemeListPanel::openPanel()
{
    build();
    PlaceTwips(this, 3420, 780, 2595, 7575);
    show();
    // Over the settings menu, which it overlaps.
    raise();
}

void ThemeListPanel::closePanel()
{
    hide();
}
