/*
 * Runs a check and then a download, both through DownloadFile. Command1_Click leads to
 * checkversion, which fetches version.txt into kver.dat and lets readversion compare it;
 * cmddownload_Click then runs getone, gettwo and getthree in turn, and a run that was not
 * cancelled ends in startUpdater. DownloadFile processes events while it works, so buttons stay
 * live and the window may be destroyed under it; its callers must test for that before they touch
 * a member. The steps share inetcancel: once it is "1", the remaining ones do nothing but still
 * pass control on to the clean-up in getthree.
 */
#include "frmUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "Convert.h"
#include "core/SettingsStore.h"
#include "VbError.h"
#include "program/App.h"
#include "forms/MsgBox.h"
#include "inet/Inet.h"
#include "serial/Cp1252.h"

namespace core {

KESTRUNE_REGISTER_FORM(frmUpdate)

namespace {

const QString kUpdaterName = QStringLiteral("updater");
const QString kFailure = QStringLiteral("Update cancelled or cannot connect to internet!");
constexpr int kChunk = 1024;

// A failed download; the caller shows the one failure message.
struct DownloadFailed {};

// The state number is the index into the table: 4 gives "Connected", while -1 or 12 lies outside
// it and gives an empty text, which the caller ignores.
QString stateText(short state)
{
    static const char* const texts[] = {
        "None", "Resolving host", "Host Resolved", "Connecting", "Connected", "Requesting",
        "Request Sent", "Receiving Response", "Response Recieved", "Disconnecting", "Disconnected", "Error",
    };
    if (state < 0 || state >= static_cast<short>(std::size(texts)))
        return QString();
    return QString::fromLatin1(texts[state]);
}

QString installFolder()
{
    return app::path() + QStringLiteral("/install");
}

} // namespace

// Collects bytes up to a CR and swallows an LF right behind it, so "a", CR LF, "b", CR, "c" gives
// three lines. Two CRs in a row give an empty line between them, which keeps later lines at their
// index.
QStringList VersionFileLines(const QByteArray& bytes)
{
    QStringList lines;
    QByteArray line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r') {
            line += c;
            continue;
        }
        if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            ++i;
        lines << fromCp1252(line);
        line.clear();
    }
    // The last line needs no line end; a file that does end in one gets no extra empty line.
    if (!line.isEmpty())
        lines << fromCp1252(line);
    return lines;
}

bool isSafeInstallName(const QString& name)
{
    // The two dots are refused anywhere in the name, so "notes..txt" is turned down too, although
    // it names no folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && name != kUpdaterName;
}

QString UpdateFailureText(const QString& address, const QString& reason)
{
    return kFailure + QStringLiteral("\n\nTried ") + address + QStringLiteral(": ") + reason
        + QStringLiteral("\nThe update server is set by UpdateHost in the [Default] section of setup.ini.");
}

QString ThousandsText(qint64 bytes)
{
    QLocale locale;
    // Without group separators 1234567 bytes read "1234.567" rather than "1,234.567" where the
    // locale uses those signs. The 'g' format with 15 digits drops trailing zeros, so 5000 bytes
    // read "5".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(bytes) / 1000.0, 'g', 15);
}

frmUpdate::frmUpdate()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Update Wizard..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setMinimumHeight(Label1->fontMetrics().lineSpacing() * 4);
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Command1 = new QPushButton(QStringLiteral("Next"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    cmddownload = new QPushButton(QStringLiteral("Download"), this);
    cmddownload->setObjectName(QStringLiteral("cmddownload"));
    // Stays hidden until readversion finds a different version and swaps it in for Command1.
    cmddownload->hide();
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    Inet1 = new inet::Inet(this);
    Inet1->setObjectName(QStringLiteral("Inet1"));

    auto* progress = new QHBoxLayout;
    progress->addWidget(Label3);
    progress->addStretch(1);
    progress->addWidget(Label4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(cmddownload);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Label1, 1);
    layout->addWidget(Label5);
    layout->addWidget(ProgressBar1);
    layout->addLayout(progress);
    layout->addLayout(buttons);
    // The progress row keeps its place while the bar is hidden, so the window does not jump.
    QSizePolicy keep = ProgressBar1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar1->setSizePolicy(keep);
    setFixedSize(440, 240);

    connect(Command1, &QPushButton::clicked, this, &frmUpdate::Command1_Click);
    connect(cmddownload, &QPushButton::clicked, this, &frmUpdate::cmddownload_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmUpdate::cmdClose_Click);
    connect(Inet1, &inet::Inet::StateChanged, this, &frmUpdate::Inet1_StateChanged);
    Command1->setFocus();
    // Escape closes the wizard as its frame's close button does: closing ends a running transfer.
    setEscapeCloses(true);
}

QString frmUpdate::baseAddress()
{
    QString host = Setting(keys::UpdateHost).trimmed();
    // A setting that is missing or holds just blanks falls back to the built-in host. The result
    // ends in a slash, so callers append the bare file name.
    if (host.isEmpty())
        host = app::defaultUpdateHost();
    return QStringLiteral("http://") + host + QStringLiteral("/files/latest/");
}

QString frmUpdate::updaterPath()
{
    return app::path() + QLatin1Char('/') + kUpdaterName;
}

void frmUpdate::Form_Load()
{
    ProgressBar1->hide();
    Label2->setText(QStringLiteral("This version: ") + app::version());
    // The first page says what Next does.
    Label1->setText(QStringLiteral("Press Next to ask the update server (%1) whether a newer version is available.")
                        .arg(baseAddress()));
}

void frmUpdate::Form_Unload()
{
    // Closing the window in any way ends a running transfer and the download run with it.
    if (Inet1->StillExecuting()) {
        // Set before Cancel, so that the error handler in DownloadFile already finds it and shows
        // the short message without address and reason.
        m_cancelled = true;
        Inet1->Cancel();
    }
    // Covers a close between two chunks or two steps, when no request is executing: the chunk loop
    // and fetchStep both look at this flag.
    if (m_running)
        inetcancel = QStringLiteral("1");
}

void frmUpdate::Command1_Click()
{
    // The check processes events while it waits, so an enabled button could start a second check
    // inside the first. It is enabled again after a failed fetch or when the version is current.
    Command1->setEnabled(false);
    checkversion();
}

void frmUpdate::checkversion()
{
    // The window may be destroyed while DownloadFile processes events. This guard lives on the
    // stack and turns null then, so it can still be read when the members cannot.
    QPointer<frmUpdate> self(this);
    m_failure.clear();
    try {
        setMousePointer(11);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        const bool fetched = DownloadFile(baseAddress() + QStringLiteral("version.txt"), app::path() + QStringLiteral("/kver.dat"));
        if (!self)
            return;
        // A failed check has said why in its box; a version file left by an earlier check, or the
        // part of this one that arrived, is not read as an answer. Next asks again.
        if (fetched) {
            readversion();
        } else {
            // The box that said why has closed; the window keeps the address and the reason.
            if (!m_failure.isEmpty())
                Label1->setText(m_failure + QStringLiteral("\nPress Next to check again."));
            Command1->setEnabled(true);
            Command1->setFocus();
        }
        setMousePointer(0);
        ProgressBar1->hide();
        Label4->clear();
        Label3->clear();
    } catch (const vb::VbError& e) {
        setMousePointer(0);
        forms::MsgBox(e.description());
    }
}

void frmUpdate::readversion()
{
    try {
        QFile file(app::path() + QStringLiteral("/kver.dat"));
        if (!file.open(QIODevice::ReadOnly))
            throw vb::VbError(vb::errFileNotFound);
        const QStringList lines = VersionFileLines(file.readAll());
        // Line one is the version and the next three are file names used by the download steps;
        // further lines are ignored. A shorter file is reported in a box before any of the fields
        // changes.
        if (lines.size() < 4)
            throw vb::VbError(vb::errInputPastEnd);
        strfirstline = lines.at(0);
        strsecondline = lines.at(1);
        strthirdline = lines.at(2);
        strfourthline = lines.at(3);
        // The texts are compared for equality, not for order, so a lower version on the server is
        // offered for download as well.
        if (app::version() == strfirstline) {
            Label1->setText(QStringLiteral("Application is the latest!"));
            Command1->setEnabled(true);
        } else {
            Label1->setText(QStringLiteral("Version ") + strfirstline
                            + QStringLiteral(" is available, Press download to download and install the latest version.  "
                                             "Please note that the install will start automatically and Kestrune will be "
                                             "closed after download."));
            cmddownload->show();
            Command1->hide();
            cmddownload->setFocus();
        }
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
}

void frmUpdate::cmddownload_Click()
{
    cmddownload->setEnabled(false);
    // An earlier failure leaves "1" here, and with it all three steps of a new run would be
    // skipped.
    inetcancel = QStringLiteral("0");
    m_failure.clear();
    // From here on the chunk loop obeys inetcancel; getthree ends this state.
    m_running = true;
    // The names come from the server: none may point outside install/ or replace the updater, and
    // install/ must be there before the first file lands in it.
    const bool namesSafe = isSafeInstallName(strsecondline) && isSafeInstallName(strthirdline)
        && isSafeInstallName(strfourthline);
    if (!namesSafe)
        cancelDownload(UpdateFailureText(baseAddress() + QStringLiteral("version.txt"),
                                         QStringLiteral("it names a file that may not be stored in ") + installFolder()));
    else if (!QDir().mkpath(installFolder()))
        cancelDownload(kFailure + QStringLiteral("\n\nThe folder ") + installFolder() + QStringLiteral(" could not be created."));
    // Called even after a refusal above: cancelDownload has set inetcancel to "1", so the steps
    // fetch nothing, and getthree still enables the button and ends the run.
    getone();
}

bool frmUpdate::fetchStep(const QString& remoteName, const QString& localName)
{
    // A cancelled run counts as a step done, not as a lost window, so the chain goes on to the
    // clean-up in getthree.
    if (inetcancel == QLatin1String("1"))
        return true;
    QPointer<frmUpdate> self(this);
    setMousePointer(11);
    Label5->setText(localName);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // The result is not needed: if the window still exists, a failure has gone through
    // cancelDownload, and inetcancel stops the later steps.
    DownloadFile(baseAddress() + remoteName, installFolder() + QLatin1Char('/') + localName);
    if (!self)
        return false;
    setMousePointer(0);
    ProgressBar1->hide();
    return true;
}

void frmUpdate::getone()
{
    if (fetchStep(strsecondline, strsecondline))
        gettwo();
}

void frmUpdate::gettwo()
{
    if (fetchStep(strthirdline, strthirdline))
        getthree();
}

void frmUpdate::getthree()
{
    // Unlike the other two, this file has a fixed name on the server and takes just its local name
    // from the version file.
    if (!fetchStep(QStringLiteral("setup.txt"), strfourthline))
        return;
    setMousePointer(0);
    cmddownload->setEnabled(true);
    ProgressBar1->hide();
    m_running = false;
    if (inetcancel != QLatin1String("1")) {
        startUpdater();
        return;
    }
    Label4->clear();
    Label3->clear();
    Label5->clear();
    if (!m_failure.isEmpty())
        Label1->setText(m_failure);
}

void frmUpdate::startUpdater()
{
    // Only the updater beside the program is started, never a downloaded file.
    const QString updater = updaterPath();
    const QFileInfo info(updater);
    if (!info.isFile() || !info.isExecutable()) {
        forms::MsgBox(QStringLiteral("The updater program was not found: ") + updater, forms::vbExclamation);
        return;
    }
    // A detached process outlives this program, which closes its forms right afterwards. If the
    // start fails, the function returns before that and the wizard stays open.
    if (!QProcess::startDetached(updater, {}, app::path())) {
        forms::MsgBox(QStringLiteral("The updater program could not be started: ") + updater, forms::vbExclamation);
        return;
    }
    forms::UnloadAll();
}

void frmUpdate::cancelDownload(const QString& text)
{
    forms::MsgBox(text, forms::vbExclamation);
    // This is what stops a run: later fetchStep calls return at once and getthree does not start
    // the updater.
    inetcancel = QStringLiteral("1");
}

bool frmUpdate::DownloadFile(const QString& strURL, const QString& strDestination)
{
    QPointer<frmUpdate> self(this);
    // Lets waiting events run, so that the window repaints and Close works, then leaves by
    // exception if one of them destroyed the window.
    const auto yield = [&] {
        forms::DoEvents();
        if (!self)
            throw DownloadFailed{}; // the window is gone: nothing left to report to
    };
    // What went wrong, for the failure box.
    const auto failure = [](const QString& reason) { return vb::VbError(vb::errDeviceIO, reason); };
    const QString cannotWrite = QStringLiteral("%1 could not be written").arg(strDestination);
    try {
        yield();
        Inet1->Execute(strURL, QStringLiteral("GET"), QByteArray(), QStringLiteral("Range: bytes=0-\r\n"));
        while (Inet1->StillExecuting()) {
            // Sleeps until an event arrives instead of spinning. Inet1 is a child of the window
            // and goes with it, so self must be tested before the loop condition reads Inet1
            // again.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!self)
                throw DownloadFailed{};
        }
        // A request that failed leaves the file as it was.
        if (Inet1->failed())
            throw failure(Inet1->errorText());
        bool ok = false;
        // A header that is absent or not a number leaves ok false and total 0, which the loop
        // rejects after its first chunk.
        qint64 total = static_cast<qint64>(vb::roundHalfEven(Inet1->GetHeader(QStringLiteral("Content-Length")).toDouble(&ok)));
        if (!ok)
            total = 0;
        yield();
        qint64 received = 0;
        QFile file(strDestination);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw failure(cannotWrite);
        QByteArray chunk;
        // A chunk of at most one byte ends the loop. With full chunks, 2048 bytes arrive as 1024,
        // 1024 and 0, and 2049 bytes as 1024, 1024 and 1. Should a short chunk end it too early,
        // the comparison of received with total below catches that.
        do {
            chunk = Inet1->GetChunk(kChunk);
            if (file.write(chunk) != chunk.size())
                throw failure(cannotWrite);
            received += chunk.size();
            // Must come before the division by total.
            if (total <= 0)
                throw failure(QStringLiteral("the server did not say how long the file is (no Content-Length)"));
            const double percent = vb::roundHalfEven(static_cast<double>(received) / static_cast<double>(total) * 100.0);
            // This test works on the rounded figure: 1024 of 4096 bytes give 25, but 4100 of 4096
            // give 100.1, round to 100 and pass. The exact comparison after the loop rejects such
            // a small excess.
            if (percent > 100)
                throw failure(QStringLiteral("the server sent more than the %1 bytes it announced").arg(total));
            DownloadProgress(QString::number(percent, 'f', 0));
            Label4->setText(ThousandsText(received) + QStringLiteral("k"));
            yield();
            // The flag counts just during a download run. A failed version check leaves it at "1",
            // and without the m_running test the next check would stop after its first chunk.
            if (inetcancel == QLatin1String("1") && m_running)
                throw failure(QStringLiteral("cancelled"));
        } while (chunk.size() > 1);
        // QFile buffers its writes, so a full disk may show up here rather than at write.
        if (!file.flush())
            throw failure(cannotWrite);
        file.close();
        // A body shorter than announced is an incomplete file.
        if (received != total)
            throw failure(QStringLiteral("the server sent %1 of the %2 bytes it announced").arg(received).arg(total));
        return true;
    } catch (const DownloadFailed&) {
        return false;
    } catch (const vb::VbError& e) {
        if (!self)
            return false;
        // A transfer the user ended needs no explanation; any other failure names the address tried.
        if (m_cancelled || inetcancel == QLatin1String("1")) {
            cancelDownload(kFailure);
        } else {
            // Kept apart from the box text, because checkversion and getthree put it into Label1
            // once the box has closed.
            m_failure = QStringLiteral("Tried ") + strURL + QStringLiteral(": ") + e.description();
            cancelDownload(UpdateFailureText(strURL, e.description()));
        }
        return false;
    }
}

void frmUpdate::DownloadProgress(const QString& intPercent)
{
    ProgressBar1->setValue(intPercent.toInt());
    Label3->setText(intPercent + QStringLiteral("% complete"));
}

void frmUpdate::Inet1_StateChanged(short State)
{
    // The states overwrite Label1 during a transfer, which is why results and failure texts are
    // written there after it has ended. An unknown state leaves the label alone.
    const QString text = stateText(State);
    if (!text.isEmpty())
        Label1->setText(text);
}

void frmUpdate::cmdClose_Click()
{
    if (Inet1->StillExecuting()) {
        m_cancelled = true;
        Inet1->Cancel();
        inetcancel = QStringLiteral("1");
        setMousePointer(0);
    }
    forms::Unload(this);
}

} // namespace core
