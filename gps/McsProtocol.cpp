/*
 * Builds the messages sent to the MCS server and takes apart what comes back. Outgoing text passes
 * through ended, which encodes it and adds the closing NUL. Incoming bytes go to McsReceiveBuffer,
 * which keeps an unfinished tail between arrivals and yields whole decoded messages;
 * ParseMcsReceived then sorts each by its head, and a login result is read further by
 * McsLoginResultField and McsLoginAccepted. The buffer works on bytes, the parser on decoded text.
 */
#include "McsProtocol.h"

#include "PositionFormats.h"
#include "VbError.h"
#include "serial/Cp1252.h"

namespace gps {

namespace {

const QString TenLf(10, u'\n');
// Built from TenLf, and MessageHead from this one: the constants are initialised in the order they
// stand here, so they must keep it.
const QString DstarHead = TenLf + QStringLiteral("*DSTAR*");
const QString MessageHead = DstarHead + QStringLiteral("\nMESSAGE");

QByteArray ended(const QString& text)
{
    QByteArray bytes = toCp1252(text);
    bytes.append('\0');
    return bytes;
}

QString withoutSeparators(QString text)
{
    text.remove(u'\n');
    text.remove(QChar(u'\0'));
    return text;
}

} // namespace

QByteArray McsLogin(const QString& userName, const QString& password, bool receiveData, const QString& channel)
{
    return ended(QStringLiteral("*LOGIN*\n") + userName + u'\n' + password + u'\n'
                 + (receiveData ? u'1' : u'0') + u'\n' + channel);
}

QByteArray McsLogout()
{
    return ended(QStringLiteral("*LOGOUT*"));
}

QByteArray McsPing()
{
    return ended(QStringLiteral("*PING*"));
}

QByteArray McsMessage(const QString& text, const QString& callsign)
{
    return ended(MessageHead + u'\n' + text + u'\n' + callsign);
}

QByteArray McsGpsData(const QString& latitude, const QString& longitude, const QString& callsign)
{
    return ended(DstarHead + QStringLiteral("\nGPSDATA\n") + latitude + u'\n' + longitude + u'\n' + callsign);
}

QByteArray McsGpsDataFromPositions(const QString& strMCSGPSLA, const QString& strMCSGPSLO,
                                   const QString& strMCSCallsign)
{
    // Both conversions run before a message is built, so a position that throws leaves nothing
    // half made.
    return McsGpsData(PositionToDecimal(strMCSGPSLA, Axis::Latitude),
                      PositionToDecimal(strMCSGPSLO, Axis::Longitude), strMCSCallsign);
}

McsReceived ParseMcsReceived(const QString& message)
{
    // Tested before DstarHead, with which every MessageHead begins; the other way round, chat
    // texts would be shown with their "MESSAGE" line and callsign.
    if (message.startsWith(MessageHead)) {
        // After the head: LF, the text, LF, the callsign. A message without its text is dropped.
        const QStringList pieces = message.mid(MessageHead.size()).split(u'\n');
        if (pieces.size() < 2)
            return {};
        // The piece before the first LF is empty: "\nHello\nN0CALL" splits into "", "Hello" and
        // "N0CALL", so the text is piece 1.
        return {McsReceived::Message, withoutSeparators(pieces[1])};
    }
    if (message.startsWith(DstarHead))
        return {McsReceived::ServerText, withoutSeparators(message.mid(DstarHead.size()))};
    if (message.startsWith(u"LOGINRESULT"))
        return {McsReceived::LoginResult, message};
    return {};
}

QString McsLoginResultField(const QString& dat)
{
    const QStringList pieces = dat.split(u'\n');
    if (pieces.size() < 4)
        throw vb::VbError(vb::errSubscript);
    return pieces[3];
}

bool McsLoginAccepted(const QString& result)
{
    // The match is exact, case included; McsBridge::loginresult disconnects on any other text.
    return result == u"Login Success";
}

namespace {
const QByteArray LoginResultHead = QByteArrayLiteral("LOGINRESULT");
const QByteArray TenLfBytes(10, '\n');
} // namespace

McsReceiveBuffer::Result McsReceiveBuffer::append(const QByteArray& arrival)
{
    Result result;
    qsizetype start = 0;
    // The rest of a dropped message is skipped up to its NUL, even over several arrivals; what
    // follows that NUL is read normally.
    if (m_discarding) {
        const qsizetype end = arrival.indexOf('\0');
        if (end < 0)
            return result;
        m_discarding = false;
        start = end + 1;
    }

    qsizetype scanFrom = m_buffer.size(); // the bytes already held hold no message end
    m_buffer.append(QByteArrayView(arrival).sliced(start));
    qsizetype from = 0;
    for (;;) {
        qsizetype end = m_buffer.indexOf('\0', scanFrom);
        qsizetype next = end + 1;
        if (QByteArrayView(m_buffer).sliced(from).startsWith(LoginResultHead)) {
            // Ten LF cannot stand in a login result: they begin the next message. The search starts
            // far enough back to find ten LF split over two arrivals.
            const qsizetype dstar = m_buffer.indexOf(TenLfBytes, std::max(from, scanFrom - (TenLfBytes.size() - 1)));
            if (dstar >= 0 && (end < 0 || dstar < end))
                end = next = dstar;
        }
        if (end < 0)
            break;
        // After a NUL the next message starts behind it; after a login result ended by ten LF it
        // starts at those LF, which belong to its head.
        result.messages.append(fromCp1252(m_buffer.sliced(from, end - from)));
        from = scanFrom = next;
    }
    m_buffer.remove(0, from);

    // Checked after the whole messages are taken out, so only the unfinished tail counts: a large
    // arrival of short messages does not overflow.
    if (m_buffer.size() > Cap) {
        m_buffer.clear();
        m_discarding = true;
        result.overflowed = true;
    }
    return result;
}

QStringList McsReceiveBuffer::flush()
{
    // Fewer than four fields cannot be a whole login result: the rest is still to come.
    if (!holdsLoginResult() || m_buffer.count('\n') < 3)
        return {};
    const QString message = fromCp1252(m_buffer);
    m_buffer.clear();
    return {message};
}

bool McsReceiveBuffer::holdsLoginResult() const
{
    return m_buffer.startsWith(LoginResultHead);
}

void McsReceiveBuffer::clear()
{
    m_buffer.clear();
    // Without this, a new connection would lose its first message when the old one ended inside an
    // oversized message.
    m_discarding = false;
}

} // namespace gps
