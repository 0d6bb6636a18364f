#include "Frmpicture.h"

#include "Controls.h"
#include "Fonts.h"
#include "Logo.h"
#include "Placement.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

Frmpicture::Frmpicture(const QString& programDir, QWidget* parent) : QWidget(parent), m_store(programDir)
{
    setObjectName(QStringLiteral("Frmpicture"));
    // Fixed single border, no maximise button, no title.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString());
    setFixedSize(Px(4785), Px(3225));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(grey);
    setAutoFillBackground(true);

    m_Image1 = MakeControl<QLabel>(this, "Image1");
    PlaceTwips(m_Image1, 240, 510, 2805, 2205);
    m_Image1->setScaledContents(true);
    // White where the logo goes, so the empty preview shows its place on the grey window.
    QPalette well = m_Image1->palette();
    well.setColor(QPalette::Window, Qt::white);
    m_Image1->setPalette(well);
    m_Image1->setAutoFillBackground(true);
    m_Image1->setAccessibleName(QStringLiteral("آرم"));

    struct Button
    {
        QPushButton** button;
        const char* name;
        QString caption;
        int top;
    };
    const Button buttons[] = {
        {&m_cmdselectlogo, "cmdselectlogo", QStringLiteral("انتخاب آرم"), 510},
        {&m_cmdstore, "cmdstore", QStringLiteral("ذخيره"), 1365},
        {&m_cmdexit, "cmdexit", QStringLiteral("خروج"), 2220},
    };
    for (const Button& b : buttons) {
        *b.button = MakeControl<QPushButton>(this, b.name);
        (*b.button)->setText(b.caption);
        (*b.button)->setFont(Fonts::font(Fonts::Nazanin, 11, true));
        PlaceTwips(*b.button, 3285, b.top, 1260, 495);
    }
    connect(m_cmdselectlogo, &QPushButton::clicked, this, &Frmpicture::chooseLogo);
    connect(m_cmdstore, &QPushButton::clicked, this, &Frmpicture::storeLogo);
    // Ends the tool at once: nothing is pending, every store is on disk when it returns.
    connect(m_cmdexit, &QPushButton::clicked, this, &QWidget::close);

    // The database opens with the window and stays open until the tool ends.
    const Result opened = m_store.open();
    if (!opened)
        warn(opened.message());
}

Frmpicture::~Frmpicture() = default;

bool Frmpicture::hasPicture() const
{
    return !m_Image1->pixmap().isNull();
}

void Frmpicture::warn(const QString& text)
{
    Dialogs::message(this, text, Logo::Title, QMessageBox::Warning);
}

void Frmpicture::chooseLogo()
{
    m_CD.filter = Logo::QtFilter(Logo::PictureFilter);
    if (!m_path.isEmpty()) {
        m_CD.folder = QFileInfo(m_path).absolutePath();
        m_CD.fileName = m_path;
    }
    const QString chosen = Dialogs::openFileName(this, m_CD);
    // Cancelled: the earlier choice, if any, stays chosen and shown.
    if (chosen.isEmpty())
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ResultOf<Logo::Picture> picture = Logo::LoadPicture(chosen, m_Image1->size());
    QGuiApplication::restoreOverrideCursor();
    // A file that is no logo, or only part of one, is not taken, and it leaves nothing chosen: a store
    // after it must not put the earlier picture back as though this one had been taken. The dialog
    // opens in its folder again.
    if (!picture) {
        m_path.clear();
        m_Image1->clear();
        m_CD.folder = QFileInfo(chosen).absolutePath();
        m_CD.fileName.clear();
        warn(picture.message());
        return;
    }
    m_path = chosen;
    m_Image1->setPixmap(QPixmap::fromImage(picture.value().preview));
}

void Frmpicture::storeLogo()
{
    if (!m_store.isOpen()) {
        const Result opened = m_store.open();
        if (!opened) {
            warn(opened.message());
            return;
        }
    }
    if (!hasPicture()) {
        Dialogs::message(this, QStringLiteral("يک تصوير انتخاب کنيد"), Logo::Title, QMessageBox::NoIcon);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The file as it is now, since it may have changed since it was chosen: read once, decoded whole,
    // and stored from the very bytes that decoded. A file that fails leaves the earlier logo stored.
    const ResultOf<Logo::Picture> picture = Logo::LoadPicture(m_path, m_Image1->size());
    const Result stored = picture ? m_store.store(picture.value().bytes) : picture.result();
    QGuiApplication::restoreOverrideCursor();
    if (!stored) {
        warn(stored.message());
        return;
    }
    // The preview shows the logo now stored, should the file have been replaced by another picture.
    m_Image1->setPixmap(QPixmap::fromImage(picture.value().preview));
    Dialogs::message(this, QStringLiteral("آرم با موفقيت ذخيره شد"), Logo::Title, QMessageBox::NoIcon);
}
