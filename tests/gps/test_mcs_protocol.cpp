// The MCS server link: every message the station sends, byte for byte, what it makes of what the
// server sends, and the receive buffer that puts TCP's pieces back into whole messages.
#include <QtTest>

#include "VbError.h"
#include "gps/McsProtocol.h"

using namespace gps;
using namespace Qt::StringLiterals;

// Runs the message builders, the parser of received texts, the login result helpers and
// McsReceiveBuffer against fixed strings and bytes. Most tests come in pairs: a _data slot fills a
// table, and Qt runs the slot of the same name once per row, fetching the columns by name. The
// buffer cases build their input with McsMessage, so a fault in that builder can show up there as
// well. No state is kept between tests, and each buffer test creates its own buffer. The
// declaration lets the kind of a parsed message be stored in a table column.
Q_DECLARE_METATYPE(gps::McsReceived::Kind)

namespace {

// A literal with its inner NULs, without the terminating one.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // The length is passed explicitly because a QByteArray made from a plain char pointer stops at
    // the first NUL. For "*PING*\0" N is 8, the compiler's own NUL included, so 7 bytes remain and
    // the last is the NUL that ends the message.
    return QByteArray(text, qsizetype(N) - 1);
}

// The line feeds that come before *DSTAR*. The count matters when receiving too: the "nine LF" row
// of parseReceived is ignored.
const QByteArray TenLf(10, '\n');

} // namespace

class TestMcsProtocol : public QObject {
    Q_OBJECT

private slots:
    void messages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");

        // The receive switch goes out as 1 or 0. Empty fields keep their line, so an empty
        // password gives two LF in a row and an empty channel leaves the NUL right after the last
        // LF.
        QTest::newRow("login") << McsLogin("user", "secret", true, "dstar")
                               << bytes("*LOGIN*\nuser\nsecret\n1\ndstar\0");
        QTest::newRow("login without receiving") << McsLogin("user", "", false, "")
                                                 << bytes("*LOGIN*\nuser\n\n0\n\0");
        QTest::newRow("logout") << McsLogout() << bytes("*LOGOUT*\0");
        QTest::newRow("ping") << McsPing() << bytes("*PING*\0");
        QTest::newRow("own line") << McsMessage("N0CALL> hello", "N0CALL")
                                  << TenLf + bytes("*DSTAR*\nMESSAGE\nN0CALL> hello\nN0CALL\0");
        // The euro sign U+20AC has to become the single byte 0x80, which tells Windows-1252 from
        // Latin-1, where it has no code. The letter U+00E9 is 0xE9 in both.
        QTest::newRow("Windows-1252") << McsMessage(QString("caf") + QChar(0xE9) + QChar(0x20AC), "N0CALL")
                                      << TenLf + bytes("*DSTAR*\nMESSAGE\ncaf\xE9\x80\nN0CALL\0");
        QTest::newRow("position") << McsGpsData("-35.20576", "138.761315", "N0CALL")
                                  << TenLf + bytes("*DSTAR*\nGPSDATA\n-35.20576\n138.761315\nN0CALL\0");
        // The two pieces of the minutes are joined and divided by 60: 12.3456 / 60 = 0.20576,
        // negative for S, and 45.6789 / 60 = 0.761315. The bytes must equal those of the row
        // above, which passes the decimals directly.
        QTest::newRow("position from texts")
            << McsGpsDataFromPositions("35:12.34:56:S", "138:45.67:89:E", "N0CALL")
            << TenLf + bytes("*DSTAR*\nGPSDATA\n-35.20576\n138.761315\nN0CALL\0");
    }

    void messages()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        QCOMPARE(message, expected);
    }

    // Texts that the display can hold without a usable position. The last row has a good latitude,
    // so it shows that the longitude is checked as well and no half-filled message is returned.
    void positionThatDoesNotConvert_data()
    {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::newRow("after a failed decode") << ":.::N" << ":.::E";
        QTest::newRow("before any decode") << "" << "";
        QTest::newRow("longitude only bad") << "35:12.34:56:S" << "abc:de.fg:hi:E";
    }

    void positionThatDoesNotConvert()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QVERIFY_THROWS_EXCEPTION(vb::VbError, McsGpsDataFromPositions(lat, lon, "N0CALL"));
    }

    void parseReceived_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<McsReceived::Kind>("kind");
        QTest::addColumn<QString>("text");

        const QString lf(10, u'\n');
        QTest::newRow("message") << lf + "*DSTAR*\nMESSAGE\nhello all\nN0CALL" << McsReceived::Message << "hello all";
        // The NUL must not end up in the text, and the sender's line may be missing altogether.
        QTest::newRow("message, NUL after the text") << lf + "*DSTAR*\nMESSAGE\nhello" + QChar(0)
                                                     << McsReceived::Message << "hello";
        // A header with no line after it is ignored rather than reported as a message with empty
        // text.
        QTest::newRow("message without its text") << lf + "*DSTAR*\nMESSAGE" << McsReceived::Ignored << "";
        // Server text that is not a MESSAGE comes back with its line feeds removed, so the fields
        // run together: -35.2 and 138.7 become "-35.2138.7".
        QTest::newRow("position as server text") << lf + "*DSTAR*\nGPSDATA\n-35.2\n138.7\nN0CALL"
                                                 << McsReceived::ServerText << "GPSDATA-35.2138.7N0CALL";
        // The login result is passed on whole, with its line feeds, because McsLoginResultField
        // still has to split it.
        QTest::newRow("login result") << "LOGINRESULT\na\nb\nLogin Success" << McsReceived::LoginResult
                                      << "LOGINRESULT\na\nb\nLogin Success";
        QTest::newRow("other") << "hello" << McsReceived::Ignored << "";
        QTest::newRow("nine LF") << QString(9, u'\n') + "*DSTAR*\nMESSAGE\nhi\nX" << McsReceived::Ignored << "";
    }

    void parseReceived()
    {
        QFETCH(QString, message);
        QFETCH(McsReceived::Kind, kind);
        QFETCH(QString, text);
        const McsReceived received = ParseMcsReceived(message);
        QCOMPARE(received.kind, kind);
        QCOMPARE(received.text, text);
    }

    void loginResult_data()
    {
        QTest::addColumn<QString>("dat");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("accepted");
        // Rows with fails set expect an exception, and their result and accepted columns are not
        // compared.
        QTest::addColumn<bool>("fails");

        QTest::newRow("accepted") << "LOGINRESULT\n1\nuser\nLogin Success" << "Login Success" << true << false;
        // The result is the fourth field, not the last one, so anything after it makes no
        // difference.
        QTest::newRow("more fields") << "LOGINRESULT\n1\nuser\nLogin Success\nmore" << "Login Success" << true << false;
        QTest::newRow("refused") << "LOGINRESULT\n0\nuser\nBad password" << "Bad password" << false << false;
        // The comparison is exact: one trailing blank is kept in the field and turns the login
        // into a refused one.
        QTest::newRow("trailing blank") << "LOGINRESULT\n1\nuser\nLogin Success " << "Login Success " << false
                                        << false;
        // Three fields have the indexes 0 to 2, so asking for the fourth raises the subscript
        // error instead of giving an empty text.
        QTest::newRow("three fields") << "LOGINRESULT\n1\nuser" << "" << false << true;
        QTest::newRow("bare") << "LOGINRESULT" << "" << false << true;
    }

    void loginResult()
    {
        QFETCH(QString, dat);
        QFETCH(QString, result);
        QFETCH(bool, accepted);
        QFETCH(bool, fails);
        try {
            const QString field = McsLoginResultField(dat);
            // Without this check a row that should throw, but returns a field, could go on to the
            // comparisons below.
            QVERIFY(!fails);
            QCOMPARE(field, result);
            QCOMPARE(McsLoginAccepted(field), accepted);
        } catch (const vb::VbError& e) {
            QVERIFY(fails);
            QCOMPARE(e.number(), int(vb::errSubscript));
            QCOMPARE(e.description(), QString("Subscript out of range"));
        }
    }

    void receiveBuffer_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        // One list per arrival, so a row checks when a message is released as well as its text. An
        // empty list means that the bytes so far complete nothing.
        QTest::addColumn<QList<QStringList>>("messages"); // per arrival

        const QByteArray one = McsMessage("one", "N0CALL");
        const QByteArray two = McsMessage("two", "N0CALL");
        // Released messages lack their closing NUL, hence chopped(1). Latin-1 is enough here
        // because these texts are plain ASCII.
        const QString m1 = QString::fromLatin1(one.chopped(1));
        const QString m2 = QString::fromLatin1(two.chopped(1));

        QTest::newRow("whole") << QList<QByteArray>{one} << QList<QStringList>{{m1}};
        // Fifteen bytes are the ten LF and "*DSTA", so the cut falls inside the header word.
        QTest::newRow("split in two") << QList<QByteArray>{one.left(15), one.mid(15)}
                                      << QList<QStringList>{{}, {m1}};
        QTest::newRow("split before its NUL") << QList<QByteArray>{one.chopped(1), "\0"_ba}
                                              << QList<QStringList>{{}, {m1}};
        QTest::newRow("two joined") << QList<QByteArray>{one + two} << QList<QStringList>{{m1, m2}};
        QTest::newRow("joined and split") << QList<QByteArray>{one + two.left(5), two.mid(5)}
                                          << QList<QStringList>{{m1}, {m2}};
        QList<QByteArray> bytewise;
        for (const char c : one + two)
            bytewise.append(QByteArray(1, c));
        QList<QStringList> bytewiseMessages(bytewise.size());
        // Only the arrival that carries a NUL may release something: the one at index one.size() -
        // 1 for the first message and the last one for the second. The other entries stay empty
        // lists.
        bytewiseMessages[one.size() - 1] = {m1};
        bytewiseMessages.back() = {m2};
        QTest::newRow("byte by byte") << bytewise << bytewiseMessages;
        // A login result without its NUL ends where the next message begins (or at flush, see below).
        const QString login = "LOGINRESULT\n1\nuser\nLogin Success";
        QTest::newRow("login result without NUL")
            << QList<QByteArray>{"LOGINRESULT\n1\nuser\nLogin Success"_ba, one} << QList<QStringList>{{}, {login, m1}};
        QTest::newRow("login result without NUL, split in a field")
            << QList<QByteArray>{"LOGINRESULT\n1\nus"_ba, "er\nLogin Success"_ba, one}
            << QList<QStringList>{{}, {}, {login, m1}};
        QTest::newRow("login result without NUL, next message joined")
            << QList<QByteArray>{"LOGINRESULT\n1\nuser\nLogin Su"_ba, "ccess"_ba + one} << QList<QStringList>{{}, {login, m1}};
        // Three of the ten LF arrive with the login result and seven with the next message. They
        // must be counted across the arrivals and must not stay on the end of the login text.
        QTest::newRow("login result without NUL, next message's LF split")
            << QList<QByteArray>{"LOGINRESULT\n1\nuser\nLogin Success\n\n\n"_ba, one.mid(3)} << QList<QStringList>{{}, {login, m1}};
        // The word LOGINRESULT itself is cut, so it can be recognised only from the joined bytes,
        // not from a single arrival.
        QTest::newRow("login result split, its NUL in the second arrival")
            << QList<QByteArray>{"LOGINRES"_ba, "ULT\n1\nuser\nLogin Success\0"_ba + one}
            << QList<QStringList>{{}, {login, m1}};
        QTest::newRow("login result with NUL and a message")
            << QList<QByteArray>{"LOGINRESULT\n1\nuser\nLogin Success\0"_ba + one}
            << QList<QStringList>{{"LOGINRESULT\n1\nuser\nLogin Success", m1}};
        // The second arrival begins with LOGINRESULT but continues a pending message. What counts
        // is the start of the message, not the start of an arrival.
        QTest::newRow("LOGINRESULT inside a pending message")
            << QList<QByteArray>{TenLf + "*DSTAR*\nMESSAGE\n"_ba, "LOGINRESULT is a word\nN0CALL\0"_ba}
            << QList<QStringList>{{}, {QString(10, u'\n') + "*DSTAR*\nMESSAGE\nLOGINRESULT is a word\nN0CALL"}};
        QTest::newRow("Windows-1252") << QList<QByteArray>{"caf\xE9\x80\0"_ba}
                                      << QList<QStringList>{{QString("caf") + QChar(0xE9) + QChar(0x20AC)}};
        // A lone NUL gives one empty message, not an empty list.
        QTest::newRow("empty message") << QList<QByteArray>{"\0"_ba} << QList<QStringList>{{QString()}};
    }

    void receiveBuffer()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QList<QStringList>, messages);

        // One buffer takes all arrivals of a row, as bytes held back from one must be joined to
        // the next.
        McsReceiveBuffer buffer;
        for (qsizetype i = 0; i < arrivals.size(); ++i) {
            const McsReceiveBuffer::Result result = buffer.append(arrivals[i]);
            QCOMPARE(result.messages, messages[i]);
            QVERIFY(!result.overflowed);
        }
        QCOMPARE(buffer.pending(), 0);
    }

    // A login result without its NUL is held until its owner takes it as it stands; any other
    // unended message is not.
    void loginResultFlushed()
    {
        McsReceiveBuffer buffer;
        QVERIFY(buffer.append("LOGINRESULT\n1\nus"_ba).messages.isEmpty());
        QVERIFY(buffer.holdsLoginResult());
        QCOMPARE(buffer.flush(), QStringList()); // fewer than four fields: not whole yet
        // The flush before this gave nothing and must also have left its bytes in place, or this
        // arrival would have no beginning to complete.
        QVERIFY(buffer.append("er\nLogin Success"_ba).messages.isEmpty());
        QCOMPARE(buffer.flush(), QStringList{"LOGINRESULT\n1\nuser\nLogin Success"});
        QCOMPARE(buffer.pending(), 0);
        QVERIFY(!buffer.holdsLoginResult());

        // Twenty bytes are the ten LF and "*DSTAR*\nME". A flush neither hands out such a part nor
        // discards it, so its end can still arrive.
        const QByteArray part = McsMessage("one", "N0CALL").left(20);
        QVERIFY(buffer.append(part).messages.isEmpty());
        QVERIFY(!buffer.holdsLoginResult());
        QCOMPARE(buffer.flush(), QStringList());
        QCOMPARE(buffer.pending(), part.size());
    }

    // A message that never ends is dropped at the cap, the rest of it up to its NUL too,
    // and the next message comes through whole.
    void receiveBufferCap()
    {
        McsReceiveBuffer buffer;
        const QByteArray chunk(64 * 1024, 'x');
        int overflows = 0;
        // The bound goes one chunk past the cap, so at least one more chunk of the same message
        // arrives after the overflow.
        for (qsizetype sent = 0; sent <= McsReceiveBuffer::Cap + chunk.size(); sent += chunk.size()) {
            const McsReceiveBuffer::Result result = buffer.append(chunk);
            QVERIFY(result.messages.isEmpty());
            overflows += result.overflowed;
            QVERIFY(buffer.pending() <= McsReceiveBuffer::Cap);
        }
        // The overflow is reported once per message, although later chunks still belong to the
        // dropped one.
        QCOMPARE(overflows, 1);

        const QByteArray next = McsMessage("next", "N0CALL");
        // The NUL ends the dropped message. The eight LF behind it already belong to the next one
        // and must be kept, or the message completed below would lack its beginning.
        McsReceiveBuffer::Result result = buffer.append("tail of the long one\0"_ba + next.left(8));
        QVERIFY(result.messages.isEmpty());
        QVERIFY(!result.overflowed);
        result = buffer.append(next.mid(8));
        QCOMPARE(result.messages, QStringList{QString::fromLatin1(next.chopped(1))});

        // Complete messages of one large arrival come through before its unended tail is dropped.
        result = buffer.append(next + QByteArray(McsReceiveBuffer::Cap + 1, 'y'));
        QCOMPARE(result.messages, QStringList{QString::fromLatin1(next.chopped(1))});
        QVERIFY(result.overflowed);
        QCOMPARE(buffer.pending(), 0);

        // The dropped tail has had no NUL yet, so the buffer would take the next message for the
        // rest of it. Clearing has to end that skipping too, not just empty the bytes.
        buffer.clear();
        QCOMPARE(buffer.append(next).messages, QStringList{QString::fromLatin1(next.chopped(1))});
    }
};

QTEST_GUILESS_MAIN(TestMcsProtocol)
#include "test_mcs_protocol.moc"
