// The hyperlink control: its scans as plain functions, and the control itself created by its ProgID
// from the build's registry, working on the program's rich-text box and on a recording box.
#include <QDesktopServices>
#include <QLabel>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QtTest>

#include "Ax.h"
#include "AxWindow.h"
#include "Convert.h"
#include "UrlScan.h"
#include "VbError.h"
#include "forms/Forms.h"
#include "forms/RichTextBox.h"
#include "LinkTestSupport.h"


using namespace linkwell;

namespace {

// The name the control is registered under. The tests create it through create() and ask for its
// member numbers by this same name, so a change in the registry has to be followed in this one
// place.
const QString progId = QStringLiteral("Linkwell.Hyperlink");

// The text of each span, in the order the scan found them.
QStringList spanTexts(const QString& text)
{
    // URLSpans returns start and length pairs, which are cut out of the text as it stands, so
    // capitals and trailing punctuation show up unchanged in the expected lists. Nothing is sorted
    // or merged here: overlapping spans each give a text of their own.
    QStringList out;
    for (const Span& s : URLSpans(text))
        out << text.mid(s.start, s.length);
    return out;
}

// A rich-text box that records every late-bound member use, for the order of puts and for boxes
// without a journal.
class RecordingBox : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(int SelStart READ SelStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE setSelLength)
    Q_PROPERTY(bool selbold READ no WRITE setSelbold)
    Q_PROPERTY(bool selitalic READ no WRITE setSelitalic)
    Q_PROPERTY(short selunderline READ zero WRITE setSelunderline)
    Q_PROPERTY(int SelColor READ zeroInt WRITE setSelColor)

public:
    // What the Text property returns and what Find searches. The puts never change it, so a test
    // sets it directly and it stays the same through a format.
    QString text;
    // One entry for each put and each Find, in call order. Reads of Text, Visible and the
    // selection members leave no entry, so an expected list holds only what was done to the box.
    QStringList log;
    // Makes Find throw after it has logged its call, so the log still shows how far the control
    // came before the failure.
    bool failOnFind = false;

    QString Text() const { return text; }
    bool Visible() const { return true; }
    void setVisible(bool v) { log << QStringLiteral("Visible=%1").arg(v); }
    int SelStart() const { return 0; }
    void setSelStart(int v) { log << QStringLiteral("SelStart=%1").arg(v); }
    int SelLength() const { return 0; }
    void setSelLength(int v) { log << QStringLiteral("SelLength=%1").arg(v); }
    bool no() const { return false; }
    short zero() const { return 0; }
    int zeroInt() const { return 0; }
    void setSelbold(bool v) { log << QStringLiteral("selbold=%1").arg(v); }
    void setSelitalic(bool v) { log << QStringLiteral("selitalic=%1").arg(v); }
    void setSelunderline(short v) { log << QStringLiteral("selunderline=%1").arg(v); }
    void setSelColor(int v) { log << QStringLiteral("SelColor=%1").arg(v); }
    Q_INVOKABLE int Find(const QString& what, int start, const QVariant& end, int options)
    {
        // An omitted end argument arrives as an invalid variant and is logged as "-", which keeps
        // it apart from an end that was really given as a number.
        log << QStringLiteral("Find %1 %2 %3 %4").arg(what).arg(start).arg(end.isValid() ? end.toString() : QStringLiteral("-")).arg(options);
        if (failOnFind)
            throw vb::VbError(vb::errOutOfMemory);
        return static_cast<int>(text.indexOf(what, start, Qt::CaseInsensitive));
    }
};

// What the tests compare for one character. The defaulted comparison takes in all four members, so
// two boxes count as equally styled only if weight, slant, underline and colour agree.
struct CharStyle {
    bool bold;
    bool italic;
    bool underline;
    QRgb colour;
    bool operator==(const CharStyle& o) const = default;
};

// The style of the character at a document position (a paragraph break has none).
CharStyle styleAt(QTextDocument* doc, int pos)
{
    // A character format belongs to a fragment of a paragraph, and fragment positions count from
    // the start of the document, like pos. If no fragment holds pos, as for a paragraph break, f
    // stays a default format and the result is all false with colour 0.
    const QTextBlock block = doc->findBlock(pos);
    QTextCharFormat f;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        if (pos >= fr.position() && pos < fr.position() + fr.length())
            f = fr.charFormat();
    }
    // Colour 0 means that no foreground was set. A foreground set to black gives 0xFF000000,
    // because rgb() includes the alpha byte, so the two cases stay distinct in comparisons.
    return {f.fontWeight() >= QFont::Bold, f.fontItalic(), f.fontUnderline(),
            f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().rgb() : 0};
}

// The styled (underlined) runs of a box, as text.
QStringList underlinedRuns(RichTextBox& box)
{
    QStringList runs;
    QString run;
    const QString text = box.toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        if (styleAt(box.document(), i).underline) {
            run += text[i];
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs << run;
    return runs;
}

// The centre of character index k (document position) of a box, in twips.
QPointF twipsOfChar(RichTextBox& box, int k)
{
    // The control's RichWordOver takes its point in twips, while charCentre gives viewport pixels,
    // so each axis is scaled by its own factor.
    const QPointF p = charCentre(box, k);
    return QPointF(p.x() * ax::TwipsPerPixelX(), p.y() * ax::TwipsPerPixelY());
}

} // namespace

// The scan tests call URLSpans, IsURLChar and WordUnderPointer directly with text. The control
// tests reach the same rules only through late-bound calls by member name. The last test checks
// the control against itself, with random edits instead of fixed expectations.
class TestHyperlink : public QObject {
    Q_OBJECT

private:
    // Each call gives a new control with its initial values and no memory of any box, owned by the
    // caller. Tests that depend on what a control remembers must therefore keep using the same
    // one.
    std::unique_ptr<ax::AxControl> create() { return std::unique_ptr<ax::AxControl>(ax::CreateObject(progId)); }

private slots:
    // ---- the scans ------------------------------------------------------------------------

    void urlCharacters_data()
    {
        QTest::addColumn<QString>("c");
        QTest::addColumn<bool>("isUrl");
        // These characters end an address: blank, round, angle and square brackets, both quotes
        // and the two line-break characters. The span and pointer tests below rely on the same
        // set.
        for (const char* c : {" ", "(", ")", "<", ">", "[", "]", "'", "\"", "\n", "\r"})
            QTest::newRow(c) << QString::fromLatin1(c) << false;
        for (const char* c : {"\t", ",", ".", ":", "/", "a", "Z", "0", "?", "&", "#", "~", "{"})
            QTest::newRow(c) << QString::fromLatin1(c) << true;
        // Characters outside ASCII belong to an address, even the no-break space, just as the tab
        // does above. A general test for white space would reject both, so it cannot replace the
        // fixed set of ending characters.
        QTest::newRow("e acute") << QStringLiteral("\u00e9") << true;
        QTest::newRow("cyrillic") << QStringLiteral("\u0436") << true;
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << true;
    }
    void urlCharacters()
    {
        QFETCH(QString, c);
        QFETCH(bool, isUrl);
        QCOMPARE(IsURLChar(c[0]), isUrl);
    }

    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("styled");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no address") << "hello there, nothing" << QStringList{};
        QTest::newRow("prefix order") << "www.b.org and http://a.org and about:blank ftp://f"
                                      << QStringList{"about:blank", "ftp://f", "http://a.org", "www.b.org"};
        QTest::newRow("comma and blank") << "see http://a.org/x, then" << QStringList{"http://a.org/x,"};
        QTest::newRow("full stop at the end") << "go to www.a.org." << QStringList{"www.a.org."};
        QTest::newRow("CR LF ends it") << "http://a.org\r\nnext line" << QStringList{"http://a.org"};
        QTest::newRow("LF alone ends it") << "http://a.org\nnext" << QStringList{"http://a.org"};
        QTest::newRow("capitals") << "HTTP://A.ORG/Path" << QStringList{"HTTP://A.ORG/Path"};
        QTest::newRow("brackets end it") << "(http://a.org)" << QStringList{"http://a.org"};
        QTest::newRow("quote ends it") << "\"mailto:x@y.z\"" << QStringList{"mailto:x@y.z"};
        QTest::newRow("tab is part of it") << "http://a\tb c" << QStringList{"http://a\tb"};
        QTest::newRow("two prefixes") << "http://www.a.org" << QStringList{"http://www.a.org", "www.a.org"};
        QTest::newRow("letters before the prefix") << "xhttp://a" << QStringList{"http://a"};
        QTest::newRow("each occurrence") << "http:a http:b" << QStringList{"http:a", "http:b"};
        QTest::newRow("prefix alone") << "www." << QStringList{"www."};
        // The colon is part of the prefix, so "http:" does not match inside "https:", and the
        // address is found once rather than twice.
        QTest::newRow("https is not http") << "https://s.org" << QStringList{"https://s.org"};
        // A prefix needs no word boundary in front of it. "file:" is found at index 3 of
        // "profile:me", and the span runs from there, leaving the letters before it unstyled.
        QTest::newRow("profile: holds file:") << "profile:me" << QStringList{"file:me"};
    }
    void spans()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, styled);
        QCOMPARE(spanTexts(text), styled);
    }

    void wordUnderPointer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("url");
        // The pointer index n names the character under the pointer, but the word is looked up
        // from the one before it, n - 1. The address covers 11 to 25, so it is recognised for n
        // from 12 to 26, and n = 11 falls on the blank at 10.
        const QString chat = QStringLiteral("G4ABC> see http://a.org/x, ok\r\n");
        // chat: index 11 is the "h" of the address, 26 the blank after the comma.
        QTest::newRow("index 0") << chat << 0 << "" << int(WordOver::Nothing) << "";
        QTest::newRow("inside the address") << chat << 15 << "" << int(WordOver::NewURL) << "http://a.org/x,";
        QTest::newRow("on its first character: anchor is the blank") << chat << 11 << "" << int(WordOver::NoAddress) << "";
        QTest::newRow("just after it: anchor is its last character") << chat << 26 << "" << int(WordOver::NewURL) << "http://a.org/x,";
        // For an address that equals the current one, the returned url is empty. A caller must go
        // by the outcome and keep its own address, not copy the url over it.
        QTest::newRow("same address again") << chat << 15 << "http://a.org/x," << int(WordOver::SameURL) << "";
        QTest::newRow("plain word") << chat << 3 << "http://a.org/x," << int(WordOver::NoAddress) << "";
        QTest::newRow("bare www gains http") << "at www.a.org now" << 6 << "" << int(WordOver::NewURL) << "http://www.a.org";
        QTest::newRow("bare www, same again: still two events")
            << "at www.a.org now" << 6 << "http://www.a.org" << int(WordOver::NewURL) << "http://www.a.org";
        QTest::newRow("capitals keep their case") << "go HTTP://A.ORG" << 6 << "" << int(WordOver::NewURL) << "HTTP://A.ORG";
        QTest::newRow("capital WWW gains http") << "go WWW.A.ORG" << 6 << "" << int(WordOver::NewURL) << "http://WWW.A.ORG";
        QTest::newRow("letters before the prefix") << "go xyhttp://a" << 6 << "" << int(WordOver::NewURL) << "http://a";
        // The pointer stands on "www", yet the result starts at "http:", because prefixes are
        // tried in list order and the first one found in the word decides. The text to the left of
        // it is dropped, even the character under the pointer.
        QTest::newRow("prefix order, not the leftmost") << "www.a.org/http:x" << 3 << "" << int(WordOver::NewURL) << "http:x";
        // n may equal the length of the text: the character looked at is then the last one, index
        // 11 of 12. The word also has to stop correctly at both ends of the text, where no blank
        // closes it.
        QTest::newRow("whole text without breaks") << "http://a.org" << 12 << "" << int(WordOver::NewURL) << "http://a.org";
        QTest::newRow("on a blank: the whole text, with blanks") << "a b http://c" << 2 << "" << int(WordOver::NoAddress) << "";
        // An index beyond the text counts as no address, not as Nothing. The difference matters to
        // the control: NoAddress clears its URL, while Nothing leaves everything as it was.
        QTest::newRow("past the end") << "ab" << 9 << "" << int(WordOver::NoAddress) << "";
    }
    void wordUnderPointer()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, current);
        QFETCH(int, outcome);
        QFETCH(QString, url);
        const WordOver r = WordUnderPointer(text, n, current);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.url, url);
    }

    // ---- the control ----------------------------------------------------------------------

    void identityAndInitialValues()
    {
        // Names and numbers must match in both directions, since callers may bind by either.
        // Number 0 is the default member in COM, so it has to stay with URL. The event URLChanged
        // has number 1.
        QCOMPARE(ax::GetIDOfName(progId, QStringLiteral("URLFormat")), 0x60030004);
        QCOMPARE(ax::GetIDOfName(progId, QStringLiteral("RichWordOver")), 0x60030007);
        QCOMPARE(ax::GetNameOfID(progId, 0), QStringLiteral("URL"));
        QCOMPARE(ax::GetNameOfID(progId, 0x6003000C), QStringLiteral("URLLaunch"));
        QCOMPARE(ax::GetNameOfID(progId, 1), QStringLiteral("URLChanged"));

        auto h = create();
        QCOMPARE(ax::Get(h.get(), QStringLiteral("URL")).toString(), QString());
        QCOMPARE(ax::Get(h.get(), QStringLiteral("URLBold")), QVariant(false));
        QCOMPARE(ax::Get(h.get(), QStringLiteral("URLItalic")), QVariant(false));
        // Underline is a number and not a Boolean, with -1 as in VB's True. A put of 5 below also
        // reads back as -1, so the value is normalised and not stored as given.
        QCOMPARE(vb::CInt(ax::Get(h.get(), QStringLiteral("URLUnderline"))), qint16(-1));
        // Colours are in the order VB uses, with red in the lowest byte and blue in the highest.
        // 0xFF0000 is therefore blue, and the recording box later gets it as 16711680.
        QCOMPARE(vb::CLng(ax::Get(h.get(), QStringLiteral("URLColour"))), 0xFF0000);
        ax::Put(h.get(), QStringLiteral("URLUnderline"), 5);
        QCOMPARE(vb::CInt(ax::Get(h.get(), QStringLiteral("URLUnderline"))), qint16(-1));
        // URL can be read but not put: it comes from the pointer's moves alone, and an attempt to
        // set it raises an error.
        QVERIFY_THROWS_EXCEPTION(vb::VbError, ax::Put(h.get(), QStringLiteral("URL"), QStringLiteral("x")));

        // The face: one label in Courier New, and the control as large as the label.
        auto* label = h->findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->font().family(), QStringLiteral("Courier New"));
        h->show();
        // A size given from outside does not last: the control goes back to the size of its label,
        // so the 300 by 200 must be gone at the comparison.
        h->resize(300, 200);
        QCOMPARE(h->size(), label->size());
        // Nothing to open yet: an empty variant.
        QCOMPARE(ax::Call(h.get(), QStringLiteral("URLLaunch")), QVariant());
    }

    void propertyBag()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Form1.state"));
        // A new instance sets the four properties through their puts.
        QStringList changed;
        auto h = create();
        ax::PropertyBag bag;
        h->WriteProperties(bag);
        QVERIFY(bag.names().isEmpty()); // the initial values are the defaults: nothing stored

        ax::Put(h.get(), QStringLiteral("URLBold"), true);
        ax::Put(h.get(), QStringLiteral("URLColour"), 0x00FF00);
        h->WriteProperties(bag);
        // Only values that differ from their defaults are written. Italic and underline are
        // missing from the bag, and the control loaded below has to take them from its defaults.
        QCOMPARE(bag.names(), (QStringList{QStringLiteral("URLBold"), QStringLiteral("URLColour")}));
        bag.save(file, QStringLiteral("Form1.Hyperlink1"));

        // The same file and key as in the save above lead the new control to the stored values.
        // With another key it would not find the settings of this instance.
        std::unique_ptr<ax::AxControl> again(ax::CreateObject(progId, nullptr, file, QStringLiteral("Form1.Hyperlink1")));
        QCOMPARE(ax::Get(again.get(), QStringLiteral("URLBold")), QVariant(true));
        QCOMPARE(vb::CLng(ax::Get(again.get(), QStringLiteral("URLColour"))), 0x00FF00);
        QCOMPARE(ax::Get(again.get(), QStringLiteral("URLItalic")), QVariant(false));
        QCOMPARE(vb::CInt(ax::Get(again.get(), QStringLiteral("URLUnderline"))), qint16(-1));

        // Each put tells the container.
        QObject::connect(again.get(), &ax::AxControl::propertyChanged, [&](const QString& n) { changed << n; });
        // The connection is made after loading, so only the puts of InitProperties are recorded.
        // All four are announced, in this order, even italic, which was false already: a put
        // notifies whether or not the value changes.
        again->InitProperties();
        QCOMPARE(changed, (QStringList{QStringLiteral("URLBold"), QStringLiteral("URLItalic"),
                                       QStringLiteral("URLUnderline"), QStringLiteral("URLColour")}));
    }

    void formatPutsInOrder()
    {
        auto h = create();
        // Bold is switched on so that the log can tell a property that was put from one left at
        // its initial value: selbold becomes 1 while selitalic stays 0.
        ax::Put(h.get(), QStringLiteral("URLBold"), true);
        RecordingBox box;
        box.text = QStringLiteral("x www.a.b y");
        ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});
        const QStringList expected{
            "Visible=0",
            "Find about: 0 - 8", "Find file: 0 - 8", "Find ftp: 0 - 8", "Find gopher: 0 - 8", "Find http: 0 - 8",
            "Find https: 0 - 8", "Find mailto: 0 - 8", "Find news: 0 - 8", "Find telnet: 0 - 8",
            "Find www. 0 - 8", "SelStart=2", "SelLength=7", "selbold=1", "selitalic=0", "selunderline=-1",
            "SelColor=16711680", "Find www. 3 - 8",
            "SelStart=0", "Visible=1"};
        QCOMPARE(box.log, expected);

        // An empty box: nothing at all, not even Visible.
        box.text.clear();
        box.log.clear();
        ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});
        QCOMPARE(box.log, QStringList{});
        // A box without the members fails on the first use.
        QObject bare;
        QVERIFY_THROWS_EXCEPTION(vb::VbError,
                                 ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&bare)}));
        // A failure half-way reaches the caller and leaves the box shown again.
        box.text = QStringLiteral("x www.a.b y");
        box.log.clear();
        // The first Find throws, at a point where the box is already hidden. The last log entry
        // must still be Visible=1, so showing the box again may not depend on the format reaching
        // its end.
        box.failOnFind = true;
        QVERIFY_THROWS_EXCEPTION(vb::VbError,
                                 ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)}));
        QCOMPARE(box.log.first(), QStringLiteral("Visible=0"));
        QCOMPARE(box.log.last(), QStringLiteral("Visible=1"));
    }

    void formatStylesTheRichTextBox()
    {
        auto h = create();
        ax::Put(h.get(), QStringLiteral("URLItalic"), true);
        ax::Put(h.get(), QStringLiteral("URLColour"), 0x0000FF); // red
        RichTextBox box;
        box.setPlainText(QStringLiteral("G4ABC> see http://a.org/x, then\nHTTP://B.ORG.\nwww.c.d"));
        // The caret starts at the end so that the later check for SelStart 0 proves that the
        // format moved it there.
        box.moveCursor(QTextCursor::End);
        ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});
        // The runs are collected by position, so they come in text order, unlike the spans of the
        // scan. The comma and the full stop stay part of their addresses, and the address in
        // capitals is styled too.
        QCOMPARE(underlinedRuns(box), (QStringList{"http://a.org/x,", "HTTP://B.ORG.", "www.c.d"}));
        const CharStyle s = styleAt(box.document(), 11);
        QCOMPARE(s, (CharStyle{false, true, true, qRgb(255, 0, 0)}));
        // Position 5 is the ">" in front of the text. Its colour of 0 shows that no foreground was
        // set there at all, so the format has touched nothing outside the addresses.
        QCOMPARE(styleAt(box.document(), 5), (CharStyle{false, false, false, 0}));
        QCOMPARE(box.SelStart(), 0);
        QVERIFY(box.Visible());
    }

    void aChangeWithoutAnAddressLeavesTheBoxAlone()
    {
        auto h = create();
        RichTextBox box;
        box.setPlainText(QStringLiteral("G4ABC> see www.a.org\n"));
        ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});
        // The counter is connected after the first format, so the changes made by that styling are
        // not counted.
        int changes = 0;
        connect(&box, &RichTextBox::Change, this, [&] { ++changes; });
        // A chat line without an address: nothing is styled, the box is neither hidden nor shown,
        // and the caret stays where the writer put it.
        QTextCursor c(box.document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("G4ABC> just words\n"));
        box.moveCursor(QTextCursor::End);
        const int end = box.textCursor().position();
        ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});
        QCOMPARE(box.textCursor().position(), end);
        QCOMPARE(underlinedRuns(box), QStringList{"www.a.org"});
        // The one change is the insertion itself. A second one would mean that URLFormat had
        // touched the box although the new line holds no address.
        QCOMPARE(changes, 1);
        // The next line with an address is styled alone, as before.
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("G4ABC> and http://b.org/x\n"));
        ax::Call(h.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});
        QCOMPARE(underlinedRuns(box), (QStringList{"www.a.org", "http://b.org/x"}));
    }

    void pointerOverTheBox()
    {
        auto h = create();
        forms::Form frm(QStringLiteral("frmPointerTest"));
        frm.resize(700, 300);
        auto* box = new RichTextBox(&frm);
        box->setGeometry(0, 0, 700, 300);
        box->setPlainText(QStringLiteral("G4ABC> see http://a.org/x, ok www.b.org"));
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));

        QStringList urls; // URL at each URLChanged
        // The handler reads URL while the event is being raised, so each entry is the value a
        // listener would see at that moment, including the empty one between two addresses.
        ax::On(h.get(), QStringLiteral("URLChanged"), [&](const QVariantList&) {
            urls << ax::Get(h.get(), QStringLiteral("URL")).toString();
        });
        // The list is cleared before every move, so each expectation below covers one move alone.
        // A failing QCOMPARE in here leaves only this lambda: the test is marked as failed but its
        // next lines still run.
        const auto over = [&](int k) {
            urls.clear();
            const QPointF t = twipsOfChar(*box, k);
            // The box answers which character is under the point.
            ax::POINTL pt{qRound(t.x()) / ax::TwipsPerPixelX(), qRound(t.y()) / ax::TwipsPerPixelY()};
            // Confirms that the computed point really lies on character k before the control is
            // asked. A layout that differs from what the test assumes then fails here and not as a
            // wrong address.
            QCOMPARE(ax::SendMessageA(box->hwnd(), ax::EM_CHARFROMPOS, 0, reinterpret_cast<qintptr>(&pt)), k);
            ax::Call(h.get(), QStringLiteral("RichWordOver"),
                     {QVariant::fromValue<QObject*>(&frm), QVariant::fromValue<QObject*>(box), t.x(), t.y()});
        };

        // The first address covers positions 11 to 25 and the second 30 to 38. Moving onto a new
        // address raises the event twice, first with an empty URL and then with the address.
        over(15); // inside the address
        QCOMPARE(urls, (QStringList{"", "http://a.org/x,"}));
        QCOMPARE(frm.MousePointer(), short(99));
        QCOMPARE(box->viewport()->cursor().hotSpot(), QPoint(6, 2)); // the hand shows over the box
        over(16); // the same address again: one event
        QCOMPARE(urls, (QStringList{"http://a.org/x,"}));
        over(3); // plain text: normal pointer
        QCOMPARE(urls, (QStringList{""}));
        QCOMPARE(frm.MousePointer(), short(0));
        QCOMPARE(box->viewport()->cursor().shape(), Qt::IBeamCursor); // the box's own pointer again
        over(33); // a bare www. address: two events on every move
        QCOMPARE(urls, (QStringList{"", "http://www.b.org"}));
        over(34);
        QCOMPARE(urls, (QStringList{"", "http://www.b.org"}));
        over(0); // the very first character: nothing happens
        QCOMPARE(urls, QStringList{});
        QCOMPARE(frm.MousePointer(), short(99));

        // URLLaunch opens the remembered address with the desktop.
        UrlOpener opener;
        const QVariant result = ax::Call(h.get(), QStringLiteral("URLLaunch"));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.b.org"))});
        // A value above 32 is how ShellExecute reports success, and callers of URLLaunch may test
        // for it in the same way.
        QVERIFY(vb::CLng(result) > 32);
    }

    // The restyle of the changed part gives exactly what a whole restyle of the same box gives.
    void changedPartEqualsWholeRestyle()
    {
        // This control lives through all steps and so carries its memory of the box from one
        // format to the next, which is what is tested. A control created anew in the loop would
        // always format the whole box.
        auto incremental = create();
        RichTextBox box;
        // The fixed seed repeats the same edits in every run, so a step number in a failure
        // message leads back to the same text.
        QRandomGenerator rng(4711);
        const QStringList words{"hello", "http://a.org/x", "www.b.c,", "HTTPS://Q.R.", "mailto:x@y", "(ftp://z)",
                                "ht", "tp://w", "about:blank", "word.", "\"news:n\"", "file:f"};
        const auto randomText = [&](int count) {
            QString t;
            // One word in four gets no blank after it and runs into the next, which makes
            // addresses longer or joins two of them.
            for (int i = 0; i < count; ++i)
                t += words[rng.bounded(int(words.size()))] + (rng.bounded(4) == 0 ? QString() : QStringLiteral(" "));
            return t;
        };
        for (int step = 0; step < 150; ++step) {
            QTextCursor c(box.document());
            // characterCount includes the closing paragraph mark, so one less is the last position
            // a cursor can take. It is 0 for an empty box, and every draw below still has a valid
            // range then.
            const int length = box.document()->characterCount() - 1;
            // Values 0 to 2 each pick an edit of their own, and 3 to 7 append a chat line, so the
            // text grows in five steps out of eight on average.
            switch (rng.bounded(8)) {
            case 0: { // an edit in the middle
                c.setPosition(rng.bounded(length + 1));
                c.insertText(randomText(1));
                break;
            }
            case 1: { // a deletion
                const int from = rng.bounded(length + 1);
                c.setPosition(from);
                // Up to 5 characters are removed, cut off at the end of the text. The range may be
                // empty, or may take a paragraph break with it and so join two lines and their
                // addresses.
                c.setPosition(qMin(length, from + rng.bounded(6)), QTextCursor::KeepAnchor);
                c.removeSelectedText();
                break;
            }
            case 2: // text that continues the last line
                // Without a line break at the end, this text lengthens the last line, where an
                // address that is already styled may grow.
                c.movePosition(QTextCursor::End);
                c.insertText(randomText(1));
                break;
            case 3: // another style now and then
                // A change of style applies to addresses styled earlier as well: the fresh control
                // formats all of them with the new value, so the long-lived one has to restyle
                // more than the changed part.
                if (rng.bounded(4) == 0)
                    ax::Put(incremental.get(), QStringLiteral("URLBold"), rng.bounded(2) == 1);
                [[fallthrough]];
            default: { // a chat line
                c.movePosition(QTextCursor::End);
                QTextCharFormat f;
                // Each line brings a colour of its own, so the comparison also notices when text
                // outside an address loses its colour.
                f.setForeground(QColor(rng.bounded(256), 0, 0));
                c.insertText(randomText(1 + rng.bounded(5)) + QStringLiteral("\r\n"), f);
            }
            }
            // The same box, formatted whole by a fresh control with the same style.
            RichTextBox copy;
            // The copy is taken before either control formats, so both start from the same text
            // and the same old styles. The clone gets the copy as its parent, because setDocument
            // does not take ownership.
            copy.setDocument(box.document()->clone(&copy));
            auto whole = create();
            // Bold is the only setting that changes in this loop. If another one is varied as
            // well, it must be copied here too, or the two boxes will differ for that reason
            // alone.
            ax::Put(whole.get(), QStringLiteral("URLBold"), ax::Get(incremental.get(), QStringLiteral("URLBold")));
            ax::Call(whole.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&copy)});
            ax::Call(incremental.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&box)});

            // Formatting may change styles but never the text. This is checked first, since the
            // comparison by position below makes sense only if both texts are equal.
            QCOMPARE(box.toPlainText(), copy.toPlainText());
            for (int i = 0; i < box.document()->characterCount() - 1; ++i)
                if (!(styleAt(box.document(), i) == styleAt(copy.document(), i)))
                    QFAIL(qPrintable(QStringLiteral("step %1: styles differ at %2 in %3").arg(step).arg(i).arg(box.toPlainText())));
        }
    }
};

// The test classes with Q_OBJECT are defined in this source file, so the generated code has to be
// included after them. Without it the recording box's properties and the test slots could not be
// found by name.
QTEST_MAIN(TestHyperlink)
#include "test_hyperlink.moc"
