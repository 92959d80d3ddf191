// libFuzzer target for the NMEA sentence parser, the sentence splitter and the text conversions.
// Build and run with build.sh in this folder (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "NmeaParse.h"
#include "NmeaSplitter.h"
#include "VbError.h"

namespace {

// Counts the events of one sentence and checks that every value is a finite number.
struct Checker : nmea::Events {
    int events = 0;
    static void finite(float v)
    {
        if (!std::isfinite(v))
            std::abort();
    }
    void Position(qint32&, qint32&) override { ++events; }
    void Waypoint(qint32&, qint32&, QString&) override { ++events; }
    void Depth(float& v) override { finite(v); ++events; }
    void VMG(float& v) override { finite(v); ++events; }
    void Heading(float& v, QString&) override { finite(v); ++events; }
    void WindApparent(float& a, float& s) override { finite(a); finite(s); ++events; }
    void WindTrue(float& a, float& s) override { finite(a); finite(s); ++events; }
    void Velocity(float& v) override { finite(v); ++events; }
};

void parseOne(QString& sentence)
{
    Checker checker;
    try {
        nmea::NMEA_Parse(sentence, checker);
    } catch (const vb::VbError& e) {
        if (e.number() != vb::errOverflow)
            std::abort(); // parsing raises nothing but overflows
    }
    if (checker.events > 2) // VHW raises two events, every other type at most one
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));

    // The whole input as one sentence.
    QString whole = text;
    parseOne(whole);

    // Through the splitter, in chunks whose size the first byte chooses.
    nmea::Splitter splitter;
    const qsizetype chunk = size ? 1 + data[0] % 64 : 1;
    for (qsizetype pos = 0; pos < text.size(); pos += chunk) {
        splitter.feed(QStringView(text).mid(pos, chunk), [](QString& s) {
            if (!s.startsWith(u'$') || !s.endsWith(u'\r'))
                std::abort();
            parseOne(s);
        });
        if (splitter.buffer().size() > nmea::Splitter::MaxBuffer)
            std::abort();
    }
    nmea::Splitter::replayLine(text, [](QString& s) { parseOne(s); });

    // The conversions of the control's public methods.
    try {
        QString angle = text;
        const qint32 units = nmea::kTextToDegLong(angle, QStringLiteral("NS"));
        nmea::kLongToDegText(units, QStringLiteral("NS"));
    } catch (const vb::VbError& e) {
        if (e.number() != vb::errOverflow)
            std::abort();
    }
    try {
        const qint32 seconds = nmea::kTextToDateLong(text);
        nmea::kLongToDateTimeText(seconds);
    } catch (const vb::VbError& e) {
        if (e.number() != vb::errOverflow && e.number() != vb::errTypeMismatch)
            std::abort();
    }
    if (size >= 4) {
        qint32 v;
        memcpy(&v, data, 4);
        nmea::kLongToDegText(v, text.left(2));
        nmea::kLongToDateTimeText(v);
    }
    return 0;
}
