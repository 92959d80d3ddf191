#pragma once
// The update wizard: checks the update server's version file against this version and, on request,
// downloads the release into install/ and hands over to the updater program in the program folder.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "forms/Forms.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace inet {
class Inet;
}

namespace core {

// The lines of a version file: a line ends at CR LF or at a lone CR; a lone LF stays in its line.
QStringList VersionFileLines(const QByteArray& bytes);
// Whether a file name taken from the version file may be stored in install/: not empty, no folder
// parts ("/", "\", ".."), and not the updater's own name.
bool isSafeInstallName(const QString& name);
// The one box of a failed update step: "Update cancelled or cannot connect to internet!" and, on
// the lines after it, the address tried, what went wrong and the setting that names the server.
QString UpdateFailureText(const QString& address, const QString& reason);
// An amount of bytes in thousands, with as many fraction digits as it needs ("1.024").
QString ThousandsText(qint64 bytes);

class frmUpdate : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmUpdate";
    frmUpdate();
    void Form_Load() override;
    void Form_Unload() override;

    void Command1_Click();
    void cmddownload_Click();
    void cmdClose_Click();
    void Inet1_StateChanged(short State);

    // "http://" + the update server's host + "/files/latest/".
    static QString baseAddress();
    // The updater program handed over to after a complete download.
    static QString updaterPath();

    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label5;
    QProgressBar* ProgressBar1;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* Command1;
    QPushButton* cmddownload;
    QPushButton* cmdClose;
    inet::Inet* Inet1;

    QString strfirstline;
    QString strsecondline;
    QString strthirdline;
    QString strfourthline;
    QString inetcancel;

private:
    void checkversion();
    void readversion();
    void getone();
    void gettwo();
    void getthree();
    // One step of the download run; false when the window went away meanwhile.
    bool fetchStep(const QString& remoteName, const QString& localName);
    // Fetches the file; false (after the one failure box) when it did not arrive whole.
    bool DownloadFile(const QString& strURL, const QString& strDestination);
    void DownloadProgress(const QString& intPercent);
    // The failure box (text: kFailure alone, or UpdateFailureText) and the run counts as cancelled.
    void cancelDownload(const QString& text);
    void startUpdater();

    bool m_running = false;   // a download run is under way
    bool m_cancelled = false; // the user ended the transfer (Close, or the window closed)
    QString m_failure;        // the address and reason of the last failed transfer, kept in the window
};

} // namespace core
