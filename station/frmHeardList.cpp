/*
 * Shows the HeardList table in a list view and lets the user empty the table. Loading, activation
 * and the timer all end in RefreshList, which refills the view through Adodc1 and throws on
 * failure; its callers decide what becomes of the error. Form_Load keeps the text for showEvent to
 * tell, while the quiet path drops it. The purge works through Adodc2, apart from the list's
 * control.
 */
#include "frmHeardList.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "VbError.h"
#include "data/RecordList.h"
#include "forms/MsgBox.h"

KESTRUNE_REGISTER_FORM(frmHeardList)

namespace {
const QString kListSource = QStringLiteral("select * from HeardList order by ID desc");
}

frmHeardList::frmHeardList()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Heard List"));
    ListView1 = new data::ReportView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setToolTip(QStringLiteral("Heard List of other Kestrune users"));
    Check1 = new QCheckBox(QStringLiteral("Auto Refresh 5/secs"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Milliseconds: the 5 seconds of the Check1 caption. The timer is not started here, so the
    // list refreshes by itself only once the box is ticked.
    Timer1->setInterval(5000);
    cmdPurge = new QPushButton(QStringLiteral("Purge"), this);
    cmdPurge->setObjectName(QStringLiteral("cmdPurge"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    Adodc1.setObjectName(QStringLiteral("Adodc1"));
    Adodc2.setObjectName(QStringLiteral("Adodc2"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Check1);
    buttons->addStretch();
    buttons->addWidget(cmdPurge);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);
    resize(360, 380);

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Timer1->start();
        else
            Timer1->stop();
    });
    connect(cmdPurge, &QPushButton::clicked, this, [this] { cmdPurge_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { forms::Unload(this); });
}

void frmHeardList::Form_Load()
{
    ListView1->addColumn(QStringLiteral("ID"), QStringLiteral("ID"), QString());
    ListView1->addColumn(QStringLiteral("Callsign"), QStringLiteral("Callsign"), QStringLiteral("Q0ABC/MQ"));
    ListView1->addColumn(QStringLiteral("Date"), QStringLiteral("Date"), QStringLiteral("0000110ggg555n"));
    ListView1->addColumn(QStringLiteral("Time"), QStringLiteral("Time"), QStringLiteral("11111100hhhm"));
    // A store that loads the window meets a failure again on the record set and logs it; the user is
    // told when the window is first shown.
    try {
        RefreshList();
    } catch (const vb::VbError& e) {
        m_loadError = e.description();
    }
}

void frmHeardList::showEvent(QShowEvent* e)
{
    forms::Form::showEvent(e);
    if (!m_loadError.isEmpty()) {
        // The text moves to a local and the member is emptied, so showing the window again does
        // not repeat the message. The zero timer opens the box from the event loop, after this
        // show event has returned.
        const QString text = m_loadError;
        m_loadError.clear();
        QTimer::singleShot(0, this, [text] { forms::MsgBox(text); });
    }
}

void frmHeardList::Form_Activate()
{
    refreshQuietly();
}

void frmHeardList::Timer1_Timer()
{
    refreshQuietly();
}

void frmHeardList::RefreshList()
{
    ListView1->fill(Adodc1, kListSource);
}

void frmHeardList::refreshQuietly()
{
    // A failed refill is dropped: with the timer running, a message here could come up every 5
    // seconds.
    try {
        RefreshList();
    } catch (const vb::VbError&) {
    }
}

void frmHeardList::cmdPurge_Click()
{
    // The view is emptied before the table is opened and is not refilled here; the next refresh
    // shows what the table then holds.
    ListView1->clear();
    try {
        Adodc2.ConnectionString = data::ConnectionText();
        Adodc2.setRecordSource(QStringLiteral("select * from HeardList"));
        Adodc2.Refresh();
    } catch (const vb::VbError& e) {
        forms::MsgBox(QStringLiteral("No Records..") + e.description());
        return;
    }
    try {
        data::Recordset& rs = Adodc2.Recordset();
        // An empty record set is at its end from the start, so there is nothing to delete.
        if (!rs.eof())
            rs.DeleteAll();
    } catch (const vb::VbError&) {
    }
}
