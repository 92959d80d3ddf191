#include "Query.h"

void QueryStations(const QString& payload)
{
    Q_UNUSED(payload);
}

void QueryResponse(const QString& payload)
{
    Q_UNUSED(payload);
}
