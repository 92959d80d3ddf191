#pragma once
// The messages of the MCS server link: each is Windows-1252 text ended by one NUL, without a length.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gps {

// "*LOGIN*", user, password, "1"/"0" for receiving data, channel, one per line.
QByteArray McsLogin(const QString& userName, const QString& password, bool receiveData, const QString& channel);
QByteArray McsLogout();
QByteArray McsPing();
// A chat line with the station's own callsign.
QByteArray McsMessage(const QString& text, const QString& callsign);
// A position in signed decimal degrees with the callsign of its GPS message line.
QByteArray McsGpsData(const QString& latitude, const QString& longitude, const QString& callsign);
// McsGpsData from the tracker's position texts (35:12.34:56:S); throws vb::VbError when either does
// not convert to decimal degrees.
QByteArray McsGpsDataFromPositions(const QString& strMCSGPSLA, const QString& strMCSGPSLO,
                                   const QString& strMCSCallsign);

// One message received from the server, without its NUL ending.
struct McsReceived {
    enum Kind {
        Message,     // a chat text: show it (and re-broadcast it when asked)
        ServerText,  // any other "*DSTAR*" text, shown with its separators removed
        LoginResult, // handed whole to loginresult
        Ignored,
    };
    Kind kind = Ignored;
    QString text; // the text to show, or the whole login result
};

McsReceived ParseMcsReceived(const QString& message);

// The result field of a "LOGINRESULT" message (its fourth line); throws vb::VbError 9 with fewer lines.
QString McsLoginResultField(const QString& dat);
// Whether the server accepted the login.
bool McsLoginAccepted(const QString& result);

// Collects what the server sends, which TCP may split or join anywhere, into whole messages.
//
// A message ends at its NUL. A server may send its login result without the NUL: a message that
// begins with "LOGINRESULT" also ends where the next "*DSTAR*" message begins (ten LF), and when
// nothing more comes for a moment the owner takes it as it stands (flush) once it has four fields.
class McsReceiveBuffer {
public:
    // More than this many bytes without a message end is dropped.
    static constexpr qsizetype Cap = 1 << 20;

    struct Result {
        QStringList messages; // every complete message of the arrival, in order, without its NUL
        bool overflowed = false; // a message grew past Cap and was dropped
    };

    Result append(const QByteArray& arrival);
    // A login result held without its end, once it has its four fields: taken as it stands (empty
    // when none is held).
    QStringList flush();
    void clear();
    qsizetype pending() const { return m_buffer.size(); }
    // Whether the bytes held are a login result still waiting for its end.
    bool holdsLoginResult() const;

private:
    QByteArray m_buffer;
    bool m_discarding = false; // dropping the rest of an oversized message up to its NUL
};

} // namespace gps
