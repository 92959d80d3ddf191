// Building and reading messages with GMime 3. All GMime use stays on the calling (main) thread.
#include "mail/MimeText.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>

namespace mail::mime {

namespace {

// Both entry points, build and read, call this before any other GMime call, which the library
// requires. The once flag makes repeated calls harmless.
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Gives back one reference rather than destroying the object outright: a part that the message has
// taken in lives on until the message lets go of it too.
struct GObjectUnref
{
    void operator()(void* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree
{
    // Strings that GLib or GMime allocates must go back through g_free, not delete or free.
    void operator()(void* p) const { g_free(p); }
};
using GString8 = std::unique_ptr<char, GFree>;

QString fromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

// No text handed in can start a header of its own.
QString oneLine(const QString& s)
{
    // A run of line breaks becomes a single blank, so "a\r\n\r\nb" gives "a b". Other control
    // characters are replaced one for one, so two tabs leave two blanks.
    QString out;
    out.reserve(s.size());
    bool lastWasBreak = false;
    for (const QChar c : s) {
        const bool isBreak = c == u'\r' || c == u'\n';
        if (isBreak && lastWasBreak)
            continue;
        lastWasBreak = isBreak;
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u' ') : c;
    }
    return out.trimmed();
}

namespace {

// A bare address (local@domain) that can go into an SMTP command as it stands.
bool plainAddress(const QString& a)
{
    // Exactly one @ with something on both sides. Blanks, angle brackets, quotes and commas are
    // refused because they could end or split the address in an SMTP command; this also refuses
    // quoted local parts and bracketed IP domains.
    static const QRegularExpression re(
        QStringLiteral(R"(^[^\s\x00-\x1f\x7f<>()\[\],;:\\"@]+@[^\s\x00-\x1f\x7f<>()\[\],;:\\"@]+$)"));
    return re.match(a).hasMatch();
}

struct Mailbox
{
    QString name;
    QString address;
};

// The mailboxes of an address text ("a@x", "Name <a@x>", "a@x, b@y"); nothing when any part of
// it is not a usable address.
std::optional<QList<Mailbox>> parseAddresses(const QString& text)
{
    const QString line = oneLine(text);
    if (line.isEmpty())
        return std::nullopt;
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, line.toUtf8().constData()));
    if (!list || internet_address_list_length(list.get()) == 0)
        return std::nullopt;
    QList<Mailbox> out;
    for (int i = 0; i < internet_address_list_length(list.get()); ++i) {
        InternetAddress* ia = internet_address_list_get_address(list.get(), i);
        // An address group ("team: a@x, b@y;") is refused. One unusable entry fails the whole
        // text, so no recipient is dropped silently.
        if (!INTERNET_ADDRESS_IS_MAILBOX(ia))
            return std::nullopt;
        const QString addr = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
        if (!plainAddress(addr))
            return std::nullopt;
        out.append({fromUtf8(internet_address_get_name(ia)), addr});
    }
    return out;
}

QString badAddress(const QString& what, const QString& text)
{
    return QStringLiteral("The %1 \"%2\" is not a valid e-mail address; the mail was not sent.")
        .arg(what, oneLine(text));
}

// Line breaks of the body as LF only (CR LF, a lone CR and a lone LF each end a line); GMime
// writes them out as CR LF.
QByteArray unixLines(const QString& body)
{
    QString s = body;
    // The pair has to go first: replacing lone CRs before it would turn "a\r\nb" into two line
    // ends.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s.toUtf8();
}

bool isAscii(const QByteArray& b)
{
    // Where char is signed, bytes from 0x80 up are negative, so without the cast the comparison
    // would never hold.
    for (const char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Domain for the Message-ID: that of the sender address when it is a plain host name.
QByteArray idDomain(const QString& from)
{
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.-]+$"));
    const QString domain = from.section(u'@', -1);
    if (from.contains(u'@') && host.match(domain).hasMatch())
        return domain.toLatin1();
    return QByteArrayLiteral("localhost");
}

} // namespace

// Checks every address before it creates the message. The first failure returns with error set and
// the message and envelope empty, so a caller must look at error before using the rest.
Outgoing build(const Email& mail)
{
    initGMime();
    Outgoing out;

    const auto from = parseAddresses(mail.FromAddress);
    if (!from || from->size() != 1) {
        out.error = mail.FromAddress.trimmed().isEmpty()
                        ? QStringLiteral("The mail has no sender address; the mail was not sent.")
                        : badAddress(QStringLiteral("sender address"), mail.FromAddress);
        return out;
    }
    // Unlike the other addresses, the envelope sender is not parsed: it must be bare, and "Name
    // <a@x>" is refused here.
    const QString envelope = mail.EnvelopeSender.trimmed().isEmpty() ? from->first().address
                                                                     : oneLine(mail.EnvelopeSender);
    if (!plainAddress(envelope)) {
        out.error = badAddress(QStringLiteral("envelope sender"), mail.EnvelopeSender);
        return out;
    }
    // Stays unset when no reply address is given, and then no Reply-To header is written. Several
    // addresses are allowed here, unlike for the sender.
    std::optional<QList<Mailbox>> replyTo;
    if (!mail.ReplyTo.trimmed().isEmpty()) {
        replyTo = parseAddresses(mail.ReplyTo);
        if (!replyTo) {
            out.error = badAddress(QStringLiteral("reply address"), mail.ReplyTo);
            return out;
        }
    }
    QList<Mailbox> to;
    for (const Email::Recipient& r : mail.recipients()) {
        auto boxes = parseAddresses(r.address);
        if (!boxes) {
            out.error = badAddress(QStringLiteral("recipient address"), r.address);
            return out;
        }
        const QString name = oneLine(r.name);
        // With the name "Ann" and the address "ann@x" the header shows Ann. When the name only
        // repeats the address, or the text holds several addresses, the names found by the parser
        // stay.
        if (boxes->size() == 1 && !name.isEmpty() && name != oneLine(r.address))
            boxes->first().name = name;
        to += *boxes;
    }
    if (to.isEmpty()) {
        out.error = QStringLiteral("The mail has no recipient; the mail was not sent.");
        return out;
    }

    GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));
    // A name set by the caller wins over one written inside the address text.
    const QString fromName = mail.FromName.isEmpty() ? from->first().name : oneLine(mail.FromName);
    g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_FROM, fromName.toUtf8().constData(),
                               from->first().address.toUtf8().constData());
    if (replyTo)
        for (const Mailbox& m : *replyTo)
            g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_REPLY_TO, m.name.toUtf8().constData(),
                                       m.address.toUtf8().constData());
    for (const Mailbox& m : to)
        g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_TO, m.name.toUtf8().constData(),
                                   m.address.toUtf8().constData());
    g_mime_message_set_subject(msg.get(), oneLine(mail.Subject).toUtf8().constData(), "utf-8");

    // The Date header gets the time of building; the mail's own Date field is not read for a send.
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), now);
    g_date_time_unref(now);
    GString8 id(g_mime_utils_generate_message_id(idDomain(from->first().address).constData()));
    g_mime_message_set_message_id(msg.get(), id.get());

    const QByteArray body = unixLines(mail.Body);
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    GPtr<GMimeStream> content(g_mime_stream_mem_new_with_buffer(body.constData(), size_t(body.size())));
    // The default encoding marks the stream as raw text. The transfer encoding is chosen further
    // down and applied when the message is written out.
    GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part.get()), wrapper.get());
    // The content went in as bytes, so the charset must be named by hand. The bytes are UTF-8, of
    // which ASCII is a subset, so either label is true.
    g_mime_text_part_set_charset(part.get(), isAscii(body) ? "us-ascii" : "utf-8");
    // The choice depends on the content's bytes, so the content must be set before. The 7-bit
    // constraint makes GMime encode a body with bytes above 0x7f, so the message also passes
    // servers without 8-bit support.
    g_mime_part_set_content_encoding(
        GMIME_PART(part.get()),
        g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(part.get()));

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GString8 text(g_mime_object_to_string(GMIME_OBJECT(msg.get()), options));
    g_mime_format_options_free(options);

    out.message = QByteArray(text.get());
    out.envelopeFrom = envelope.toUtf8();
    for (const Mailbox& m : to)
        out.envelopeTo.append(m.address.toUtf8());
    return out;
}

namespace {

// Borrowed pointers into the parsed message, valid only as long as that message lives.
struct BodySearch
{
    GMimeTextPart* plain = nullptr;
    GMimeTextPart* html = nullptr;
};

// Called by GMime for each part in the message's tree. The first inline part of each kind wins;
// attached text files are passed over so that they don't stand in for the body.
void findBody(GMimeObject*, GMimeObject* part, gpointer data)
{
    auto* search = static_cast<BodySearch*>(data);
    if (!GMIME_IS_TEXT_PART(part) || g_mime_part_is_attachment(GMIME_PART(part)))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!search->plain && g_mime_content_type_is_type(type, "text", "plain"))
        search->plain = GMIME_TEXT_PART(part);
    else if (!search->html && g_mime_content_type_is_type(type, "text", "html"))
        search->html = GMIME_TEXT_PART(part);
}

QString htmlToText(const QString& html)
{
    QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
    text.replace(QChar::Nbsp, u' ');
    // White space around the markup (the line end after </html>) is no part of the text.
    return text.trimmed();
}

} // namespace

// Fills sender, subject, date and body only; the recipients and Uidl stay empty. Bytes that give
// no message yield an empty e-mail, not an error.
Email read(const QByteArray& raw)
{
    initGMime();
    Email mail;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!msg)
        return mail;

    // The list belongs to the message and must not be released here. The first single mailbox is
    // taken as the sender; groups before it are skipped.
    if (InternetAddressList* from = g_mime_message_get_from(msg.get())) {
        for (int i = 0; i < internet_address_list_length(from); ++i) {
            InternetAddress* ia = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
                mail.FromAddress = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
                mail.FromName = fromUtf8(internet_address_get_name(ia));
                break;
            }
        }
    }
    mail.Subject = fromUtf8(g_mime_message_get_subject(msg.get()));
    // Without a date the field keeps its invalid default. The date also belongs to the message, so
    // it isn't unreferenced.
    if (GDateTime* date = g_mime_message_get_date(msg.get()))
        mail.Date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date)).toLocalTime();

    BodySearch search;
    g_mime_message_foreach(msg.get(), findBody, &search);
    // Plain text is preferred even when the HTML part comes first. Only the converted HTML is
    // trimmed; plain text is handed over as decoded.
    if (search.plain) {
        GString8 text(g_mime_text_part_get_text(search.plain));
        mail.Body = fromUtf8(text.get());
    } else if (search.html) {
        GString8 text(g_mime_text_part_get_text(search.html));
        mail.Body = htmlToText(fromUtf8(text.get()));
    }
    return mail;
}

} // namespace mail::mime
