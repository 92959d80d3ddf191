/*
 * Shows the HeardList table with the highest ID first and keeps it current. The list is loaded
 * with the window, then refreshed on activation and, while Check1 is ticked, at each tick of
 * Timer1. Loading and refreshing are done by the base list window; purging goes through a second
 * data control, Adodc2, so it does not use the list's own.
 */
#include "frmHeardList.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "data/RecordList.h"


namespace station {

KESTRUNE_REGISTER_FORM(frmHeardList)

frmHeardList::frmHeardList()
    : data::ReportListForm(FormName, QStringLiteral("Heard List"),
                           QStringLiteral("select * from HeardList order by ID desc"),
                           {{QStringLiteral("ID"), QStringLiteral("ID"), QString()},
                            {QStringLiteral("Callsign"), QStringLiteral("Callsign"), QStringLiteral("Q0ABC/MQ")},
                            {QStringLiteral("Date"), QStringLiteral("Date"), QStringLiteral("0000110ggg555n")},
                            {QStringLiteral("Time"), QStringLiteral("Time"), QStringLiteral("11111100hhhm")}})
{
    ListView1->setToolTip(QStringLiteral("Heard List of other Kestrune users"));
    Check1 = new QCheckBox(QStringLiteral("Auto Refresh 5/secs"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // In milliseconds. The timer is not started here: ticking Check1 starts it and clearing the
    // box stops it.
    Timer1->setInterval(5000);
    cmdPurge = new QPushButton(QStringLiteral("Purge"), this);
    cmdPurge->setObjectName(QStringLiteral("cmdPurge"));
    Adodc2.setObjectName(QStringLiteral("Adodc2"));
    placeControls({Check1}, {cmdPurge}, QSize(360, 380));

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Timer1->start();
        else
            Timer1->stop();
    });
    connect(cmdPurge, &QPushButton::clicked, this, [this] { cmdPurge_Click(); });
}

void frmHeardList::Form_Load()
{
    // A store that loads the window meets a failure again on the record set and logs it; the user is
    // told when the window is first shown.
    tellWhenShown(loadList());
}

void frmHeardList::Form_Activate()
{
    refreshQuietly();
}

void frmHeardList::Timer1_Timer()
{
    refreshQuietly();
}

void frmHeardList::cmdPurge_Click()
{
    // The query names the whole table, so the purge is not limited to a selected row.
    purge(Adodc2, QStringLiteral("select * from HeardList"));
}

} // namespace station
