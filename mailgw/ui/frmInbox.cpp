/*
 * Lists the stored mail and asks a mail gateway for more by radio. Get Email builds one request
 * frame from the saved account and sends it, while a one-second timer keeps the button locked for
 * ten ticks. New mail and gateway notices reach the window from outside, through Populate and
 * showNotice. Populate and Form_Activate both refresh through keepingSelection, which finds the
 * selected message again by its ID and so depends on the query's descending order.
 */
#include "frmInbox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "core/ui/SetupHints.h"
#include "data/RecordList.h"
#include "forms/MsgBox.h"
#include "mailgw/Pop3Gateway.h"
#include "frmEmailview.h"
#include "VbError.h"

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmInbox)

frmInbox::frmInbox()
    : data::ReportListForm(FormName, QStringLiteral("Email Inbox"), QStringLiteral("select * from Email order by ID desc"),
                           {{QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("1111")},
                            {QStringLiteral("From"), QStringLiteral("EF"), QString(40, QLatin1Char('n'))},
                            {QStringLiteral("Subject"), QStringLiteral("ES"), QString(23, QLatin1Char('n'))},
                            {QStringLiteral("Time"), QStringLiteral("ET"), QString(22, QLatin1Char('n'))}})
{
    ListView1->setToolTip(QStringLiteral("Double click to view email detail"));
    cmdGetEmail = new QPushButton(QStringLiteral("Get Email"), this);
    cmdGetEmail->setObjectName(QStringLiteral("cmdGetEmail"));
    cmdGetEmail->setToolTip(QStringLiteral("Sends request for email collection. A ") + QLatin1String(MailServiceName)
                            + QStringLiteral(" gateway must be in radio range."));
    // Enter in the list opens a message, so this button must not answer to Enter as a dialog's
    // automatic default.
    cmdGetEmail->setAutoDefault(false);
    Check1 = new QCheckBox(QStringLiteral("Leave copy on server"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setChecked(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    cmdDelete = new QPushButton(QStringLiteral("Delete"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    // The timer is set up but not started here; cmdGetEmail_Click starts it and Timer1_Timer stops
    // it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Adodc2.setObjectName(QStringLiteral("Adodc2"));
    placeControls({cmdGetEmail, Check1, Label1}, {cmdDelete}, QSize(760, 380));
    // The mail there comes first: the arrow keys choose a message, Enter opens it; Get Email is a Tab away.
    ListView1->setFocus();

    connect(cmdGetEmail, &QPushButton::clicked, this, [this] { cmdGetEmail_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(ListView1, &data::ReportView::DblClick, this, [this] { ListView1_DblClick(); });
}

void frmInbox::Form_Load()
{
    // A failure here leaves the list empty; a save that loaded the window reports it, and the user is
    // told when the window is first shown.
    tellWhenShown(loadList());
}

namespace {
// The row of the message with the ID, -1 when it is gone. The list is newest first, so the IDs
// descend and a few rows are read however long the list is.
int rowOfId(const data::ReportView& list, qlonglong id)
{
    // A binary search over descending IDs. With the IDs 9, 7, 4, 2 and 4 wanted, mid is row 1
    // first; 7 is too large, so low becomes 2, and mid is then row 2, the match. An empty list
    // starts with high at -1, skips the loop and gives -1.
    int low = 0;
    int high = list.rowCount() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        // The ID is compared as a number; as text, "10" would sort before "9" and the search would
        // turn the wrong way.
        const qlonglong at = list.text(mid).toLongLong();
        if (at == id)
            return mid;
        // The list descends, so an ID larger than the wanted one means the message lies further
        // down.
        if (at > id)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}
} // namespace

void frmInbox::keepingSelection(const std::function<void()>& refresh)
{
    // The ID is remembered and not the row, because new mail pushes the rows down: message 7 in
    // row 0 is in row 1 once message 8 has arrived. It must be read before the refresh replaces
    // the rows. If the refresh throws, nothing is selected again and the error goes on to the
    // caller.
    const int row = ListView1->selectedRow();
    const QString id = row >= 0 ? ListView1->text(row) : QString();
    refresh();
    if (!id.isEmpty())
        ListView1->selectRow(rowOfId(*ListView1, id.toLongLong())); // nothing selected when it is gone
}

void frmInbox::Form_Activate()
{
    // Returning from the viewer activates the window: the message the user looked at stays selected.
    keepingSelection([this] { refreshShowingErrors(); });
}

void frmInbox::Populate()
{
    // Unlike the refresh in Form_Activate, this one lets an error through to the caller.
    keepingSelection([this] { RefreshList(); });
}

void frmInbox::cmdGetEmail_Click()
{
    core::RadioLink& link = core::radio();
    // This check comes before the lockout starts, so the button can be pressed again as soon as
    // the link is open.
    if (!link.isOpen()) {
        forms::MsgBox(QStringLiteral("You must be connected first!"), forms::vbCritical | forms::vbOKOnly,
                      QStringLiteral("Connection Error"));
        return;
    }
    // From here the lockout runs its full ten ticks; neither missing account details nor a failed
    // send below cuts it short.
    n = 10;
    cmdGetEmail->setEnabled(false);
    Timer1->start();
    const QString password = core::ReadPassword(core::keys::pop3password);
    const QString user = core::Setting(core::keys::pop3username);
    // The sample address counts as no account, so no request goes out with it.
    if (user.isEmpty() || user == QLatin1String(PlaceholderAddress)) {
        forms::MsgBox(QStringLiteral("You must enter your own ") + QLatin1String(MailServiceName)
                      + QStringLiteral(" account details first!\n\nEnter them in ")
                      + core::OptionsPlace({core::fields::pop3username, core::fields::pop3password}) + QStringLiteral("."));
        return;
    }
    const QString frame = EmailCollectionRequestFrame(link.callsign().toUpper(), user, password, Check1->isChecked());
    // The last character of the frame is its closing CR, which the kept copy leaves out.
    strDataToBeSent = frame.chopped(1);
    try {
        link.send(frame);
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
}

void frmInbox::Timer1_Timer()
{
    // The first tick comes a second after the click and shows 9, the ninth shows 1. The tenth
    // brings n to 0, and the caption is put back in the same call, so no 0 stays on the button.
    cmdGetEmail->setText(QString::number(n - 1));
    --n;
    if (n <= 0) {
        Timer1->stop();
        cmdGetEmail->setText(QStringLiteral("Get Email"));
        cmdGetEmail->setEnabled(true);
    }
}

void frmInbox::cmdDelete_Click()
{
    deleteSelected(QStringLiteral("select * from Email where [ID] = ?"));
}

void frmInbox::ListView1_DblClick()
{
    viewSelected(Adodc2, QStringLiteral("select * from Email WHERE [ID] = ?"), [](data::Recordset& rs) {
        // The four fields are copied out of the record before the viewer opens, so the window
        // works from its own texts. EB, the body, is not among the list's columns and is read just
        // here.
        const QString from = rs.text(QStringLiteral("EF"));
        const QString subject = rs.text(QStringLiteral("ES"));
        const QString body = rs.text(QStringLiteral("EB"));
        const QString time = rs.text(QStringLiteral("ET"));
        frmEmailview& v = forms::get<frmEmailview>();
        // The boxes are filled before Show(true), so the window comes up with this message in it.
        v.showMail(from, subject, body, time);
        v.Show(true);
    });
}

void frmInbox::showNotice(const QString& text)
{
    Label1->setText(text);
}

} // namespace mailgw
