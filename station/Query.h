#pragma once
// The all-station query: Tools > Query Stations asks every station on the channel; each answers once
// after a random 1 to 15 seconds on the query's own timer Timer1.
//   code 7: ENQ "7" asking callsign(upper case) CR
//   code 8: ENQ "8" asking callsign(CRs removed) ESC own callsign(upper case) CR
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace station {

// The query service: owns the one-shot wait before a reply (the asking station waits in the radio
// link's strcallsign meanwhile) and tells the windows what to show.
class Query : public QObject {
    Q_OBJECT
public:
    Query();

    QTimer* Timer1; // the wait before the pending reply; off while none is pending
    std::function<int()> replyDelay; // the wait's length in seconds (SetQueryReplyDelaySource)

signals:
    // A failure to show the user in a message box with no icon and no title.
    void notice(const QString& text);
};

// The program's query service, owned by the program's services (services::Services).
Query& query();

QString AllStationQueryFrame(const QString& asker);
QString AllStationQueryReplyFrame(const QString& asker, const QString& ownCallsign);

// Sends the query frame and notes it in the chat view (the menu entry asks first). Port errors go to
// the caller.
void SendQuery();
// A query frame (code 7); payload is the frame from its first field, line end included.
void QueryStations(const QString& payload);
// The tick of Timer1: sends the pending reply.
void Timer1_Timer();
// A query response frame (code 8); payload as for QueryStations.
void QueryResponse(const QString& payload);
// A whole number from lower to upper, each equally likely.
short RandomInt(short lower, short upper);
// Where the wait before a query reply comes from, in whole seconds: by default a fresh random 1 to 15
// (the generator seeded from the clock at each query). An empty source restores the default; tests
// set a fixed wait so that they need not sit through a random one.
void SetQueryReplyDelaySource(std::function<int()> source);

} // namespace station
