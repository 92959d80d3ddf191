#include "HeardList.h"

void HeardList(const QString& line)
{
    Q_UNUSED(line);
}
