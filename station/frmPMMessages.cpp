/*
 * Lists the private messages of the Messages table and lets the user delete one or open it in a
 * second window. RefreshList fills the list through Adodc1 and throws on failure; the callers
 * around it either drop the error or show it. Deleting and viewing both go from the selected list
 * row to its table row through openSelected. The viewer, frmViewPM, reads no data itself:
 * ListView1_DblClick fills its boxes and then shows it.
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
#include "forms/MsgBox.h"

KESTRUNE_REGISTER_FORM(frmPMMessages)
KESTRUNE_REGISTER_FORM(frmViewPM)

namespace {
const QString kListSource = QStringLiteral("select * from Messages order by ID desc");

// Returns the widget with its own type, so creating, naming and assigning a member fit in one
// statement.
template <class W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

frmPMMessages::frmPMMessages()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("PM Message Inbox"));
    ListView1 = named(new data::ReportView(this), "ListView1");
    cmdRefresh = named(new QPushButton(QStringLiteral("Refresh"), this), "cmdRefresh");
    cmdDelete = named(new QPushButton(QStringLiteral("Delete Selected"), this), "cmdDelete");
    cmdClose = named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    Adodc1.setObjectName(QStringLiteral("Adodc1"));
    Adodc2.setObjectName(QStringLiteral("Adodc2"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdDelete);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);
    resize(620, 340);

    connect(cmdRefresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { forms::Unload(this); });
    connect(ListView1, &data::ReportView::DblClick, this, [this] { ListView1_DblClick(); });
}

void frmPMMessages::Form_Load()
{
    ListView1->addColumn(QStringLiteral("ID"), QStringLiteral("ID"), QStringLiteral("11111"));
    ListView1->addColumn(QStringLiteral("From"), QStringLiteral("Callsign"), QStringLiteral("Q0ABC/MQ"));
    ListView1->addColumn(QStringLiteral("Message"), QStringLiteral("Message"),
                         QStringLiteral("111111111111111111111111116888"));
    ListView1->addColumn(QStringLiteral("Date"), QStringLiteral("PMDate"), QStringLiteral("0000110gggn"));
    ListView1->addColumn(QStringLiteral("Time"), QStringLiteral("PMTime"), QStringLiteral("11111100hhhm"));
    // A failure here leaves the list empty; the store that loaded the window meets it on the record set
    // and logs it, and the user sees it when the window comes to the front.
    try {
        RefreshList();
    } catch (const vb::VbError&) {
    }
}

void frmPMMessages::Form_Activate()
{
    refreshShowingErrors();
}

void frmPMMessages::RefreshList()
{
    ListView1->fill(Adodc1, kListSource);
}

// Shows the same failure once in a row. If three activations fail with the same description, one
// box appears; a different description brings a new one, and a successful refill clears the stored
// text, so the same failure is told again later.
void frmPMMessages::refreshShowingErrors()
{
    try {
        RefreshList();
        m_lastError.clear();
    } catch (const vb::VbError& e) {
        if (e.description() != m_lastError) {
            // Stored before the box opens, so a refresh set off while the box is up or as it
            // closes finds the text already known and stays silent.
            m_lastError = e.description();
            forms::MsgBox(e.description());
        }
    }
}

void frmPMMessages::cmdRefresh_Click()
{
    // Forgetting the last failure makes a pressed Refresh report it even when activation has
    // already shown it.
    m_lastError.clear();
    refreshShowingErrors();
}

data::Recordset& frmPMMessages::openSelected(data::Adodc& control, int row, const QString& sql)
{
    control.ConnectionString = data::ConnectionText();
    // The ID is bound to the ? of the statement, not pasted into the SQL. Text that is not a
    // number becomes 0.
    control.setRecordSource(sql, {ListView1->text(row).toLongLong()}); // the row's own text is its ID
    control.Refresh();
    // This refers to the given control's record set, so the caller must finish with it before
    // opening that control on something else.
    return control.Recordset();
}

void frmPMMessages::cmdDelete_Click()
{
    const int row = ListView1->selectedRow();
    if (row < 0) {
        forms::MsgBox(QStringLiteral("No Records.."));
        return;
    }
    try {
        // Adodc1 also serves the list, and this leaves it on the one message. RefreshList gives it
        // the list query again; when the delete throws, that step is skipped and the next refresh
        // does it.
        openSelected(Adodc1, row, QStringLiteral("select * from Messages where [ID] = ?")).Delete();
        RefreshList();
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
}

void frmPMMessages::ListView1_DblClick()
{
    const int row = ListView1->selectedRow();
    if (row < 0) {
        forms::MsgBox(QStringLiteral("No records.."));
        return;
    }
    try {
        data::Recordset& rs = openSelected(Adodc2, row, QStringLiteral("select * from Messages WHERE [ID] = ?"));
        // All four fields are read before the viewer is touched, so an error here ends in the
        // message box and leaves the viewer as it was.
        const QString from = rs.text(QStringLiteral("Callsign"));
        const QString message = rs.text(QStringLiteral("Message"));
        const QString time = rs.text(QStringLiteral("PMTime"));
        const QString date = rs.text(QStringLiteral("PMDate"));
        frmViewPM& v = forms::get<frmViewPM>();
        v.txtFrom->setText(from);
        v.txtMessage->setPlainText(message);
        v.txtTime->setText(time);
        v.txtDate->setText(date);
        v.Show(true);
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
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

    auto* grid = new QGridLayout;
    // Labels sit in grid row 0 and their boxes in row 1, so a label and its box must share a
    // column.
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Date"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time"), this), 0, 2);
    grid->addWidget(txtFrom, 1, 0);
    grid->addWidget(txtDate, 1, 1);
    grid->addWidget(txtTime, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Message"), this));
    layout->addWidget(txtMessage);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    resize(440, 300);

    connect(cmdClose, &QPushButton::clicked, this, [this] { forms::Unload(this); });
}
