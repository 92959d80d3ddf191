#pragma once
// The all-station query: Tools > Query Stations asks every station on the channel; each answers once
// after a random 1 to 15 seconds on the main window's Timer1.
//   code 7: ENQ "7" asking callsign(upper case) CR
//   code 8: ENQ "8" asking callsign(CRs removed) ESC own callsign(upper case) CR
#include <QString>
#include <functional>

namespace station {

QString AllStationQueryFrame(const QString& asker);
QString AllStationQueryReplyFrame(const QString& asker, const QString& ownCallsign);

// Tools > Query Stations: confirmation, the query frame and the chat note.
void mnuQuery_Click();
// A query frame (code 7); payload is the frame from its first field, line end included.
void QueryStations(const QString& payload);
// The main window's Timer1 tick: sends the pending reply.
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
