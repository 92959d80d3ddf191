#pragma once
// What the POP3 gateway tests share: messages as mail clients send them, a request from the air, the
// gateway's delivery queue and the inbox as stored, and the frames read from the radio.
#include <QElapsedTimer>
#include <QStringList>

#include "DovecotServer.h"
#include "Pty.h"
#include "data/Data.h"

namespace pop3test {

using testsupport::DovecotServer;

inline const QByteArray Esc("\x1b");

// Three messages as a mail client would send them: multipart/alternative with quoted-printable, an
// encoded-word subject, and a plain one whose lines end in CR LF and LF.
inline const QByteArray Alternative = "From: Alice <alice@example.org>\r\n"
                               "To: radiouser@example.net\r\n"
                               "Subject: Field day\r\n"
                               "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
                               "\r\n"
                               "--b1\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"
                               "\r\n"
                               "Meet at the caf=C3=A9=\r\n"
                               " at nine.\r\n"
                               "--b1\r\n"
                               "Content-Type: text/html; charset=utf-8\r\n"
                               "\r\n"
                               "<p>Meet at the caf&eacute; at nine.</p>\r\n"
                               "--b1--\r\n";
inline const QByteArray EncodedSubject = "From: bob@example.org\r\n"
                                  "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                                  "Date: Wed, 2 Dec 2026 11:00:00 +0000\r\n"
                                  "\r\n"
                                  "Short one.\r\n";
inline const QByteArray Plain = "From: carol@example.org\r\n"
                         "Subject: Three lines\r\n"
                         "Date: Thu, 3 Dec 2026 12:00:00 +0000\r\n"
                         "\r\n"
                         "one\r\ntwo\nthree\r\n";

inline QByteArray request(const QByteArray& callsign, const QByteArray& password, const QByteArray& flag)
{
    return "\x05" "10" + callsign + Esc + DovecotServer::User + Esc + password + Esc + flag + "\r";
}

inline int queued()
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from EmailTemp"));
    a.Refresh();
    return a.Recordset().RecordCount();
}

inline QStringList inbox()
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from Email order by ID"));
    a.Refresh();
    QStringList rows;
    for (data::Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext())
        rows << rs.text(QStringLiteral("EF")) + u'|' + rs.text(QStringLiteral("ES")) + u'|' + rs.text(QStringLiteral("EB"));
    return rows;
}

// Queues count messages for Q9XYZ, the last one newest; a body size gives bodies of that many letters.
inline void queue(int count, int bodySize = 0)
{
    for (int i = 1; i <= count; ++i) {
        data::Adodc a;
        a.ConnectionString = data::ConnectionText();
        a.setRecordSource(QStringLiteral("select EC,EF,ES,EB,ET from EmailTemp"));
        a.Refresh();
        data::Recordset& rs = a.Recordset();
        rs.AddNew();
        rs.setField(QStringLiteral("EC"), QStringLiteral("Q9XYZ"));
        rs.setField(QStringLiteral("EF"), QStringLiteral("m%1@example.org").arg(i));
        rs.setField(QStringLiteral("ES"), QStringLiteral("subject %1").arg(i));
        rs.setField(QStringLiteral("EB"), bodySize ? QString(bodySize, QChar(u'a' + i)) : QStringLiteral("body %1").arg(i));
        rs.setField(QStringLiteral("ET"), QStringLiteral("1/12/2026 10:00:0%1").arg(i));
        rs.Update();
    }
}

// Frames read from the radio until n CRs have come.
inline QList<QByteArray> frames(testsupport::Pty& pty, int n, int timeoutMs = 5000)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.count('\r') < n && clock.elapsed() < timeoutMs) {
        got += pty.readExactly(1, 200);
        got += pty.readAvailable();
    }
    QList<QByteArray> out = got.split('\r');
    out.removeLast();
    return out;
}

} // namespace pop3test
