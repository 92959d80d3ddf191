#include "frmGateWayLog.h"

#include <QPushButton>

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmGateWayLog)

frmGateWayLog::frmGateWayLog()
    : data::ReportListForm(FormName, QStringLiteral("Email Gateway Log"),
                           QStringLiteral("select * from GateWayLog order by ID desc"),
                           {{QStringLiteral("ID"), QStringLiteral("ID"), QString()},
                            {QStringLiteral("From"), QStringLiteral("From"), QString(26, QLatin1Char('x'))},
                            {QStringLiteral("To"), QStringLiteral("To"), QString(26, QLatin1Char('x'))},
                            {QStringLiteral("Subject"), QStringLiteral("Subject"), QString(22, QLatin1Char('x'))},
                            // ten characters, wide ones, so that a short date with a month name fits
                            {QStringLiteral("Date"), QStringLiteral("GDate"), QStringLiteral("MMM 00 MMM")},
                            {QStringLiteral("Time"), QStringLiteral("GTime"), QStringLiteral("00:00:00 PM")}})
{
    cmdPurge = new QPushButton(QStringLiteral("Purge"), this);
    cmdPurge->setObjectName(QStringLiteral("cmdPurge"));
    placeControls({}, {cmdPurge}, QSize(760, 340));
    connect(cmdPurge, &QPushButton::clicked, this, [this] { cmdPurge_Click(); });
}

void frmGateWayLog::Form_Load()
{
    // A table that cannot be read is told when the window is first shown.
    tellWhenShown(loadList());
}

void frmGateWayLog::cmdPurge_Click()
{
    purge(Adodc1, QStringLiteral("select * from GatewayLog"));
}

} // namespace mailgw
