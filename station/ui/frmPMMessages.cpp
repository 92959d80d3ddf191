/*
 * Lists the stored private messages with the highest ID first and opens a chosen one in a
 * read-only viewer. The base list window does the loading, refreshing and deleting; this code
 * gives it the queries and, for the viewer, a callback that copies one record into frmViewPM.
 * Viewing has its own data control, Adodc2, so reading a single message does not go through the
 * one that holds the list.
 */
#include "frmPMMessages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "VbError.h"
#include "data/RecordList.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"


namespace station {

KESTRUNE_REGISTER_FORM(frmPMMessages)
KESTRUNE_REGISTER_FORM(frmViewPM)

using forms::named;

// Each column pairs a heading with a table field, and the two can differ: From reads Callsign,
// Date reads PMDate and Time reads PMTime. The viewer's callback reads the same fields by name, so
// a renamed field has to be changed in both places.
frmPMMessages::frmPMMessages()
    : data::ReportListForm(
          FormName, QStringLiteral("PM Message Inbox"), QStringLiteral("select * from Messages order by ID desc"),
          {{QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("11111")},
           {QStringLiteral("From"), QStringLiteral("Callsign"), QStringLiteral("Q0ABC/MQ")},
           {QStringLiteral("Message"), QStringLiteral("Message"), QStringLiteral("111111111111111111111111116888")},
           {QStringLiteral("Date"), QStringLiteral("PMDate"), QStringLiteral("0000110gggn")},
           {QStringLiteral("Time"), QStringLiteral("PMTime"), QStringLiteral("11111100hhhm")}})
{
    cmdRefresh = named(new QPushButton(QStringLiteral("Refresh"), this), "cmdRefresh");
    cmdDelete = named(new QPushButton(QStringLiteral("Delete Selected"), this), "cmdDelete");
    Adodc2.setObjectName(QStringLiteral("Adodc2"));
    placeControls({cmdRefresh, cmdDelete}, {}, QSize(620, 340));

    connect(cmdRefresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(ListView1, &data::ReportView::DblClick, this, [this] { ListView1_DblClick(); });
}

void frmPMMessages::Form_Load()
{
    // A failure here leaves the list empty; the store that loaded the window meets it on the record set
    // and logs it, and the user sees it when the window comes to the front.
    loadList();
}

void frmPMMessages::Form_Activate()
{
    // Shows errors, which is why Form_Load can ignore the result of loadList.
    refreshShowingErrors();
}

void frmPMMessages::cmdRefresh_Click()
{
    refreshShowingErrors(true);
}

void frmPMMessages::cmdDelete_Click()
{
    // The ? takes the selected row's ID, so no value is pasted into the SQL text.
    deleteSelected(QStringLiteral("select * from Messages where [ID] = ?"));
}

void frmPMMessages::ListView1_DblClick()
{
    // The fields are copied into strings before the viewer is touched. showMessage runs ahead of
    // Show, so the window does not come up with the text of an earlier message.
    viewSelected(Adodc2, QStringLiteral("select * from Messages WHERE [ID] = ?"), [](data::Recordset& rs) {
        const QString from = rs.text(QStringLiteral("Callsign"));
        const QString message = rs.text(QStringLiteral("Message"));
        const QString time = rs.text(QStringLiteral("PMTime"));
        const QString date = rs.text(QStringLiteral("PMDate"));
        frmViewPM& v = forms::get<frmViewPM>();
        v.showMessage(from, message, time, date);
        v.Show(true);
    });
}

frmViewPM::frmViewPM()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("View PM"));
    txtFrom = named(new QLineEdit(this), "txtFrom");
    txtDate = named(new QLineEdit(this), "txtDate");
    txtTime = named(new QLineEdit(this), "txtTime");
    txtMessage = named(new QPlainTextEdit(this), "txtMessage");
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cmdClose = named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    setEscapeCloses(true);
    // A viewer: the fields show a stored message and take no typing.
    for (QLineEdit* field : {txtFrom, txtDate, txtTime})
        field->setReadOnly(true);
    txtMessage->setReadOnly(true);
    txtMessage->setFocus(); // the message is what the window is opened for; the arrow keys scroll it

    auto* grid = new QGridLayout;
    // Captions fill row 0 and their fields row 1 of the same column, so a field added here needs
    // both cells.
    grid->addWidget(forms::caption(QStringLiteral("From"), txtFrom, this), 0, 0);
    grid->addWidget(forms::caption(QStringLiteral("Date"), txtDate, this), 0, 1);
    grid->addWidget(forms::caption(QStringLiteral("Time"), txtTime, this), 0, 2);
    grid->addWidget(txtFrom, 1, 0);
    grid->addWidget(txtDate, 1, 1);
    grid->addWidget(txtTime, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(forms::caption(QStringLiteral("Message"), txtMessage, this));
    layout->addWidget(txtMessage);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    resize(440, 300);

    // Unloads instead of hiding: the viewer holds only a copy of a stored message, so nothing is
    // lost with it.
    connect(cmdClose, &QPushButton::clicked, this, [this] { forms::Unload(this); });
}

// Overwrites all four boxes, so nothing of an earlier message remains. The parameters are all
// strings and time comes before date, the reverse of the order on screen; a call with the two
// swapped would still compile.
void frmViewPM::showMessage(const QString& from, const QString& message, const QString& time, const QString& date)
{
    txtFrom->setText(from);
    txtMessage->setPlainText(message);
    txtTime->setText(time);
    txtDate->setText(date);
}

} // namespace station
