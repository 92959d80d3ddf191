// Parses a large mixed NMEA log (GGA, RMC, GLL, VTG, GSV) through the sentence splitter and the
// parser, as the NMEA control does with port input, and prints sentences per second.
// Usage: bench_nmea [sentences]   (default 3,000,000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

#include "NmeaParse.h"
#include "NmeaSplitter.h"

namespace {

// Receives the parser's position events; the count it gathers is printed beside the sentence rate.
struct Counter : nmea::Events {
    qint64 positions = 0;
    qint64 sum = 0;
    void Position(qint32& lat, qint32& lon) override
    {
        ++positions;
        sum += lat ^ lon;
    }
};

// XORs the bytes of the body alone, without the '$' and '*' that frame it. The result is padded to
// two upper-case hex digits, so a checksum of 10 is written as "0A".
QByteArray checksummed(const QByteArray& body)
{
    quint8 x = 0;
    for (char c : body)
        x ^= quint8(c);
    return '$' + body + '*' + QByteArray::number(x, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

QString makeLog(qint64 count)
{
    // The fixed seed gives the same log for the same count, so runs can be compared.
    QRandomGenerator rng(4711);
    QByteArray log;
    log.reserve(count * 72);
    for (qint64 i = 0; i < count; ++i) {
        // The sum stays between 100000 and 235958, so it has six digits without padding.
        const QByteArray time = QByteArray::number(100000 + rng.bounded(135959));
        const QByteArray minutes = QByteArray::number(rng.bounded(60)).rightJustified(2, '0') + '.'
            + QByteArray::number(rng.bounded(10000)).rightJustified(4, '0');
        // Degrees and minutes are joined without a separator: 5 degrees and minutes 07.0042 give
        // "0507.0042" here and "00507.0042" as a longitude.
        const QByteArray lat = QByteArray::number(rng.bounded(90)).rightJustified(2, '0') + minutes;
        const QByteArray lon = QByteArray::number(rng.bounded(180)).rightJustified(3, '0') + minutes;
        const char* ns = rng.bounded(2) ? "N" : "S";
        const char* ew = rng.bounded(2) ? "E" : "W";
        // The five kinds take turns in equal shares; the first three carry coordinates, the last
        // two are fixed text.
        switch (i % 5) {
        case 0:
            log += checksummed("GPGGA," + time + ',' + lat + ',' + ns + ',' + lon + ',' + ew + ",1,08,0.9,545.4,M,46.9,M,,");
            break;
        case 1:
            log += checksummed("GPRMC," + time + ",A," + lat + ',' + ns + ',' + lon + ',' + ew + ",022.4,084.4,230394,003.1,W");
            break;
        case 2:
            log += checksummed("GPGLL," + lat + ',' + ns + ',' + lon + ',' + ew + ',' + time + ",A");
            break;
        case 3:
            log += checksummed("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
            break;
        default:
            log += checksummed("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
            break;
        }
    }
    return QString::fromLatin1(log);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 3000000;
    // Built before the timer starts, so generating the log is not part of the figure.
    const QString log = makeLog(count);

    Counter counter;
    nmea::Splitter splitter;
    qint64 sentences = 0;
    // Counts a sentence before it is parsed, so the total shows what the splitter delivered,
    // whatever the parser makes of it.
    const nmea::Splitter::Handler handler = [&](QString& s) {
        ++sentences;
        nmea::NMEA_Parse(s, counter);
    };

    QElapsedTimer timer;
    timer.start();
    constexpr qsizetype chunk = 4096; // one port read
    // Chunk ends fall in the middle of sentences, so one splitter has to see all chunks in order;
    // mid() shortens the last one.
    for (qsizetype pos = 0; pos < log.size(); pos += chunk)
        splitter.feed(QStringView(log).mid(pos, chunk), handler);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("NMEA splitter + parser: %lld sentences (GGA, RMC, GLL, VTG, GSV) in %.3f s: %.0f sentences/s"
                " (%lld positions)\n",
                static_cast<long long>(sentences), seconds, double(sentences) / seconds,
                static_cast<long long>(counter.positions));
    // Succeeds only if the splitter delivered as many sentences as were generated; the positions
    // do not affect the exit code.
    return sentences == count ? 0 : 1;
}
