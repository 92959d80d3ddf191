/*
 * Runs the registered handlers once, in order of registration, when shutdown begins. The flag is
 * set first, so handlers already see it; a reset clears it but keeps them.
 */
#include "Lifetime.h"

#include <QList>

namespace app {

namespace {
bool g_shuttingDown = false;
QList<std::function<void()>>& handlers()
{
    static QList<std::function<void()>> list;
    return list;
}
} // namespace

bool shuttingDown()
{
    return g_shuttingDown;
}

void beginShutdown()
{
    if (g_shuttingDown)
        return;
    g_shuttingDown = true;
    for (const auto& handler : handlers())
        handler();
}

void onShutdown(std::function<void()> handler)
{
    handlers().append(std::move(handler));
}

void resetShutdown()
{
    g_shuttingDown = false;
}

} // namespace app
