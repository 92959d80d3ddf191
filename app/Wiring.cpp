#include "Wiring.h"

namespace app {

namespace {

// The radio link, the receive dispatcher's steps, logs and status texts.
void wireCore()
{
}

// Private messages, presence, the query, the heard list.
void wireStation()
{
}

// The relay, the gateway check, the POP3 gateway and its queue, the inbox, the gateway log.
void wireMail()
{
}

// Position capture, the tracker and the MCS bridge.
void wireGps()
{
}

} // namespace

void WireServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    wireCore();
    wireStation();
    wireMail();
    wireGps();
}

} // namespace app
