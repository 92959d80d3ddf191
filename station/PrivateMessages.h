#pragma once
// Private messages over the air: the PrivateMessage frame (code 5) and the AutoReplyMessage frame
// (code 6), storing received messages in the mailbox and the automatic reply.
//   code 5: ENQ "5" addressee(upper case) ESC text ESC sender CR
//   code 6: ENQ "6" PM's sender ESC AutoReplyText ESC own callsign CR
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

#include "TableStore.h"

namespace station {

// The private-message service: owns the mailbox's record set on table Messages and tells the windows
// what to show.
class PrivateMessages : public QObject {
    Q_OBJECT
public:
    PrivateMessages();

    // Whether every PM heard is accepted (and none stored): the main window's box "See PMs". The
    // windows install the test; without one no box is ticked.
    void setSeeAllTest(std::function<bool()> test) { m_seeAll = std::move(test); }
    bool seeAll() const { return m_seeAll && m_seeAll(); }

    // Stores one row in the mailbox; returns why not, empty when stored.
    QString store(const QString& callsign, const QString& message);

signals:
    // A message is about to be stored: the mailbox window is loaded (hidden) when it is not, and its
    // load fills its list.
    void storing();
    // A message or automatic reply arrived: the main window's taskbar button flashes when it is in
    // the background.
    void flash();

private:
    TableStore m_mailbox;
    std::function<bool()> m_seeAll;
};

// The program's private-message service, owned by the program's services (services::Services).
PrivateMessages& privateMessages();

// The frames as sent.
QString PrivateMessageFrame(const QString& addressee, const QString& text, const QString& sender);
QString AutoReplyFrame(const QString& pmSender, const QString& replyText, const QString& ownCallsign);

// A private message frame (code 5); payload is the frame from its first field, line end included.
void PMReceived(const QString& payload);
// An automatic reply frame (code 6); payload as for PMReceived.
void AutoReplyReceived(const QString& payload);
// Stores one received message in the mailbox (unless SavePM is "0"). A message that cannot be stored
// is reported (status bar, error log); returns why, empty when stored or not to be stored.
QString PMSave(const QString& strPMCallsign, const QString& strPMMessage);
// Answers a private message when chkAutoReply is "1".
void SendAutoReply(const QString& strPMCallsign);

} // namespace station
