#include "Presence.h"

void mnuOnline_Click()
{
}

void mnuAway_Click()
{
}
