#pragma once
// The all-station query frames.
#include <QString>

// A query frame (code 7); payload is the frame from its first field, line end included.
void QueryStations(const QString& payload);
// A query response frame (code 8); payload as for QueryStations.
void QueryResponse(const QString& payload);
