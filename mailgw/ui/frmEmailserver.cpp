#include "frmEmailserver.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "VbError.h"
#include "core/ui/Form1.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmEmailserver)

namespace {

template <class W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The delivery on the air, one frame at a time. It outlives the window: a frame that is still going
// out when the window closes takes its message off the queue all the same once it has gone.
struct Delivery {
    bool onAir = false;
    QVariant sentId; // a message that went out whole and whose row could not be deleted yet
};

Delivery& delivery()
{
    static Delivery d;
    return d;
}

void deleteQueued(const QVariant& id)
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from EmailTemp where [ID] = ?"), {id});
    a.Refresh();
    if (!a.Recordset().eof())
        a.Recordset().Delete();
}

// What became of a delivery frame: the message leaves the queue only once its last byte was taken
// by the open port; a port that closed or failed first keeps it for a later tick.
void deliveryDone(const QVariant& id, bool written)
{
    Delivery& d = delivery();
    d.onAir = false;
    if (!written)
        return;
    d.sentId = id;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        deleteQueued(id);
        d.sentId = QVariant();
    } catch (const vb::VbError&) {
        // The next tick deletes it before it sends anything, and logs what stops it.
    }
}

} // namespace

frmEmailserver::frmEmailserver()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("POP3 to RF Client Gateway"));
    chkEnabled = named(new QCheckBox(QStringLiteral("Enable Gateway"), this), "chkEnabled");
    txtPop3Server = named(new QLineEdit(this), "txtPop3Server");
    Command2 = named(new QPushButton(QStringLiteral("Save"), this), "Command2");
    logwindow = named(new QPlainTextEdit(this), "logwindow");
    logwindow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logwindow->setReadOnly(true);
    logwindow->setTabChangesFocus(true);
    Label1 = named(new QLabel(this), "Label1");
    Command3 = named(new QPushButton(QStringLiteral("Clear Log"), this), "Command3");
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(3000);
    Adodc1.setObjectName(QStringLiteral("Adodc1"));

    auto* server = new QLabel(QStringLiteral("POP3 Server"), this);
    server->setBuddy(txtPop3Server);
    auto* settings = new QGridLayout;
    settings->addWidget(chkEnabled, 0, 0, 1, 3);
    settings->addWidget(server, 1, 0);
    settings->addWidget(txtPop3Server, 1, 1);
    settings->addWidget(Command2, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(new QLabel(QStringLiteral("Activity Log"), this));
    layout->addWidget(logwindow, 1);
    layout->addLayout(bottom);
    resize(460, 360);
    setTabOrder(chkEnabled, txtPop3Server);
    setTabOrder(txtPop3Server, Command2);
    setTabOrder(Command2, logwindow);
    setTabOrder(logwindow, Command3);
    txtPop3Server->setFocus();
    // Escape closes the window while the gateway is off; an enabled gateway serves requests and stays.
    connect(chkEnabled, &QCheckBox::toggled, this, [this](bool on) { setEscapeCloses(!on); });
    setEscapeCloses(true);

    // The fetches belong to the service; the window shows what it reports while it is loaded.
    Pop3Service& fetches = Pop3Service::instance();
    m_serving = fetches.serving();
    connect(&fetches, &Pop3Service::servingChanged, this, [this](bool serving) { m_serving = serving; });
    connect(&fetches, &Pop3Service::logLine, this, &frmEmailserver::appendLog);
    connect(&fetches, &Pop3Service::fetched, this, [this](int n) {
        Label1->setText(QStringLiteral("Just sent ") + QString::number(n) + QStringLiteral(" messages."));
    });

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void frmEmailserver::Form_Load()
{
    const QString section = QStringLiteral("Email");
    chkEnabled->setChecked(core::SettingOrDefault(QStringLiteral("pop3enable"), section).trimmed().toInt() == 1);
    txtPop3Server->setText(core::Setting(QStringLiteral("pop3server"), section));
    try {
        QueueWriter();
    } catch (const vb::VbError& e) {
        appendLog(QStringLiteral("The delivery queue cannot be opened: ") + e.description() + QStringLiteral("\r\n"));
    }
    Timer1->start();
}

void frmEmailserver::Command2_Click()
{
    const QString section = QStringLiteral("Email");
    core::WriteSetting(QStringLiteral("pop3server"), txtPop3Server->text(), section);
    core::WriteSetting(QStringLiteral("pop3enable"), chkEnabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                       section);
}

void frmEmailserver::Command3_Click()
{
    logwindow->clear();
}

void frmEmailserver::appendLog(const QString& text)
{
    QTextCursor c(logwindow->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    logwindow->verticalScrollBar()->setValue(logwindow->verticalScrollBar()->maximum());
}

void frmEmailserver::GetEmails(QString strEmailUser)
{
    strEmailUser.remove(QLatin1Char('\r'));
    const QStringList fields = strEmailUser.split(core::ESC);
    appendLog(QStringLiteral("Checking Email for: ") + fields.at(0) + QStringLiteral("\r\n"));
    if (fields.size() < 4)
        return;
    if (!Pop3Service::instance().add({fields, txtPop3Server->text(), ConnectTimeoutMs, ExchangeTimeoutMs}))
        appendLog(QStringLiteral("Too many requests at once; the request for ") + fields.at(0)
                  + QStringLiteral(" was not served.\r\n"));
}

void frmEmailserver::Timer1_Timer()
{
    // Never in the middle of a request: its rows and notice come first. Never while a frame is still
    // going out: one delivery at a time.
    Delivery& d = delivery();
    if (m_serving || d.onAir)
        return;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        // A message that went out and is still queued leaves the queue before anything else goes.
        if (d.sentId.isValid()) {
            deleteQueued(d.sentId);
            d.sentId = QVariant();
        }
        Adodc1.ConnectionString = data::ConnectionText();
        Adodc1.setRecordSource(QStringLiteral("select * from EmailTemp order by ID desc"));
        Adodc1.Refresh();
        data::Recordset& rs = Adodc1.Recordset();
        if (rs.bof() || rs.eof())
            return;
        // While the port is closed the queue waits; a frame that went nowhere must not cost the message.
        if (!core::radio().isOpen())
            return;
        rs.MoveFirst();
        const QVariant id = rs.Fields(QStringLiteral("ID"));
        strDataToBeSent = EmailDeliveryFrame(rs.text(QStringLiteral("EC")), rs.text(QStringLiteral("EF")),
                                             rs.text(QStringLiteral("ES")), rs.text(QStringLiteral("EB")),
                                             rs.text(QStringLiteral("ET")));
        d.onAir = core::radio().send(strDataToBeSent, [id](bool written) { deliveryDone(id, written); }) != 0;
        m_lastTickError.clear();
    } catch (const vb::VbError& e) {
        if (e.description() != m_lastTickError)
            appendLog(QStringLiteral("Delivery stopped: ") + e.description() + QStringLiteral("\r\n"));
        m_lastTickError = e.description();
    }
}

} // namespace mailgw
