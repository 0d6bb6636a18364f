/*
 * Shows the sessions held by a TabletSessions object and passes the user's choices on to it,
 * keeping nothing of its own but the chosen session's id. The object's changed signal leads to
 * refresh, which rebuilds the table and selects the chosen id again; select ends in showChosen,
 * which fills the address, the QR code and the end button. Each row carries its session id as user
 * data in the first column, and that links table and sessions. The window holds the object by
 * reference, so the object has to outlive it.
 */
#include "FrmTablet.h"

#include "Dialogs.h"
#include "NetworkChoice.h"
#include "QrPicture.h"
#include "QuestionnaireLayout.h"
#include "TabletSessions.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString Title = QStringLiteral("آزمون روي تبلت يا گوشي");
}

// state is a TabletSession::State passed as a plain int; a number outside that enumeration falls
// through to the null string at the end. unanswered matters for Finished alone, expired for Ended
// alone.
QString FrmTablet::stateText(int state, int currentItem, int unanswered, bool expired)
{
    switch (TabletSession::State(state)) {
    case TabletSession::State::Waiting:
        return QStringLiteral("در انتظار باز شدن نشاني");
    case TabletSession::State::Answering:
        // currentItem may still be 0 when answering has just begun; it is then shown as question
        // 1.
        return QStringLiteral("در حال پاسخ دادن: پرسش %1 از %2").arg(std::max(1, currentItem)).arg(Questionnaire::ItemCount);
    case TabletSession::State::Finished:
        return unanswered == 0 ? QStringLiteral("پايان يافته؛ همه پرسش ها پاسخ داده شد")
                               : QStringLiteral("پايان يافته؛ %1 پرسش بي پاسخ").arg(unanswered);
    case TabletSession::State::Ended:
        return expired ? QStringLiteral("بسته شد؛ زمان آن گذشت") : QStringLiteral("بسته شد");
    }
    return QString();
}

FrmTablet::FrmTablet(TabletSessions& sessions, QWidget* parent) : QDialog(parent), m_sessions(sessions)
{
    setObjectName(QStringLiteral("FrmTablet"));
    setWindowTitle(Title);
    setLayoutDirection(Qt::RightToLeft);
    // The window deletes itself when closed, so it has to be created with new, and a pointer from
    // openFor must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* top = new QHBoxLayout;
    auto* netLabel = new QLabel(QStringLiteral("شبکه:"), this);
    m_interface = new QComboBox(this);
    m_interface->setObjectName(QStringLiteral("CmbInterface"));
    netLabel->setBuddy(m_interface);
    top->addWidget(netLabel);
    top->addWidget(m_interface, 1);

    m_plainWarning = new QLabel(
        QStringLiteral("هشدار: نشاني با HTTP ساده است؛ پاسخ ها رمزنگاري نشده از شبکه مي گذرند و هر کس در اين شبکه مي تواند آنها را ببيند."),
        this);
    m_plainWarning->setObjectName(QStringLiteral("LblPlainHttp"));
    m_plainWarning->setWordWrap(true);
    m_plainWarning->setStyleSheet(QStringLiteral("color: #a02000; font-weight: bold;"));
    m_trust = new QLabel(this);
    m_trust->setObjectName(QStringLiteral("LblTrust"));
    m_trust->setWordWrap(true);
    m_trust->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("GridSessions"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("کد"), QStringLiteral("وضعيت")});
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMinimumWidth(320);

    m_qr = new QLabel(this);
    m_qr->setObjectName(QStringLiteral("PicQr"));
    m_qr->setAlignment(Qt::AlignCenter);
    m_qr->setMinimumSize(240, 240);
    m_qr->setAccessibleName(QStringLiteral("کد QR نشاني جلسه"));
    auto* addressLabel = new QLabel(QStringLiteral("نشاني:"), this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("TxtAddress"));
    m_address->setReadOnly(true);
    // An address reads from left to right even though the window is laid out from right to left.
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_address->setMinimumWidth(380);
    addressLabel->setBuddy(m_address);
    m_end = new QPushButton(QStringLiteral("پايان جلسه"), this);
    m_end->setObjectName(QStringLiteral("CmdEnd"));
    auto* close = new QPushButton(QStringLiteral("بستن"), this);
    close->setObjectName(QStringLiteral("CmdClose"));

    auto* right = new QVBoxLayout;
    right->addWidget(m_qr);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(m_address, 1);
    right->addLayout(addressRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_end);
    buttons->addStretch();
    buttons->addWidget(close);
    right->addLayout(buttons);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_plainWarning);
    all->addLayout(middle, 1);
    all->addWidget(m_trust);

    const QString chosen = m_sessions.interfaceName();
    for (const ServedInterface& i : NetworkChoice::interfaces()) {
        // The label carries the address for the reader, while the item's data holds the bare name
        // that chooseInterface needs.
        m_interface->addItem(QStringLiteral("%1  (%2)").arg(i.name, i.address.toString()), i.name);
        if (i.name == chosen)
            m_interface->setCurrentIndex(m_interface->count() - 1);
    }
    // activated is sent for a choice by the user and not for setCurrentIndex, so preselecting the
    // interface above does not switch the network.
    connect(m_interface, &QComboBox::activated, this, &FrmTablet::chooseInterface);
    // Clearing the selection is ignored, so the right side goes on showing the session chosen
    // last.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> chosen = m_list->selectedItems();
        if (!chosen.isEmpty())
            select(m_list->item(chosen.first()->row(), 0)->data(Qt::UserRole).toInt());
    });
    connect(m_end, &QPushButton::clicked, this, [this] {
        // An id of 0 means that no session is chosen.
        if (const int id = chosenId())
            m_sessions.end(id);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The connection ends with the window, as the window is its receiver; closing it does not
    // touch the sessions.
    connect(&m_sessions, &TabletSessions::changed, this, &FrmTablet::refresh);
    refresh();
}

// Shows the window before opening a session, so that StoreOk has a visible parent for its message.
// An open session with this code is used again; if there are several, the last in the list wins.
// When opening fails, the window is returned with nothing chosen.
FrmTablet* FrmTablet::openFor(QWidget* parent, const QString& code)
{
    TabletSessions& sessions = TabletSessions::instance();
    auto* w = new FrmTablet(sessions, parent);
    w->setWindowModality(Qt::WindowModal);
    w->show();
    int id = 0;
    for (const TabletSession& s : sessions.sessions())
        if (s.code == code && s.open())
            id = s.id;
    // Session ids are taken to be nonzero, so 0 can stand for "none found".
    if (id == 0) {
        const ResultOf<int> opened = sessions.open(code);
        if (!StoreOk(w, opened.result()))
            return w;
        id = opened.value();
    }
    w->select(id);
    return w;
}

int FrmTablet::chosenId() const
{
    return m_chosen;
}

// Makes a session the chosen one, whether the call comes from the table, from refresh or from
// openFor. The id is kept even when no row carries it; the right side is filled from the id, not
// from the row.
void FrmTablet::select(int sessionId)
{
    m_chosen = sessionId;
    // Without the blocker setCurrentCell would send itemSelectionChanged, whose handler calls
    // select again.
    const QSignalBlocker quiet(m_list);
    for (int r = 0; r < m_list->rowCount(); ++r)
        if (m_list->item(r, 0)->data(Qt::UserRole).toInt() == sessionId)
            m_list->setCurrentCell(r, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    showChosen();
}

// Rebuilds the rows from scratch, so the choice is remembered by id and not by row: a session that
// moves from row 2 to row 3 stays chosen.
void FrmTablet::refresh()
{
    const int chosen = chosenId();
    const QVector<TabletSession>& all = m_sessions.sessions();
    // Changing the number of rows can move the selection; unblocked, that would overwrite m_chosen
    // with another session halfway through.
    const QSignalBlocker quiet(m_list);
    m_list->setRowCount(int(all.size()));
    for (int r = 0; r < all.size(); ++r) {
        const TabletSession& s = all.at(r);
        auto* code = new QTableWidgetItem(s.code);
        code->setData(Qt::UserRole, s.id);
        // setItem hands the item to the table, which deletes the one it replaces.
        m_list->setItem(r, 0, code);
        m_list->setItem(r, 1, new QTableWidgetItem(stateText(int(s.state), s.currentItem, s.unanswered, s.expired)));
    }
    m_plainWarning->setVisible(m_sessions.settings().plainHttp);
    const QString authority = m_sessions.identity().authorityFile;
    // Trusting the authority matters over HTTPS, and there is a file to hand out just when the
    // certificate was made here, not for a clinic's own.
    m_trust->setVisible(!m_sessions.settings().plainHttp && !authority.isEmpty());
    // U+2066 and U+2069 isolate the path as left-to-right text, so its separators keep their
    // places inside the Persian sentence.
    m_trust->setText(QStringLiteral("دستگاه ها يک بار به گواهي مرکز اعتماد کنند (راهنماي تبلت): %1")
                         .arg(QChar(0x2066) + QDir::toNativeSeparators(authority) + QChar(0x2069)));
    select(chosen);
}

// A session that is closed or no longer found leaves the address and picture empty and the end
// button disabled, so an address that has stopped working cannot be scanned.
void FrmTablet::showChosen()
{
    const int id = chosenId();
    const TabletSession* s = id ? m_sessions.session(id) : nullptr;
    const QString address = s && s->open() ? m_sessions.addressOf(id) : QString();
    m_address->setText(address);
    // At 5 pixels a module, a code 37 modules wide takes (37 + 8) * 5 = 225 pixels, within the
    // label's minimum of 240. If the text does not fit a code, the picture stays empty and the
    // address can still be typed.
    m_qr->setPixmap(address.isEmpty() ? QPixmap() : QPixmap::fromImage(QrPicture(address, 5)));
    m_end->setEnabled(s && s->open());
}

// Refreshes after a failure as well as a success, so that the address and QR code on show are
// asked for again in either case.
void FrmTablet::chooseInterface(int index)
{
    const Result r = m_sessions.chooseInterface(m_interface->itemData(index).toString());
    StoreOk(this, r);
    refresh();
}
