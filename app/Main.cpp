#include "Main.h"
#include "Wiring.h"

#include <QCoreApplication>
#include <QTimer>

#include "core/ui/Form1.h"
#include "forms/Forms.h"
#include "core/ui/frmSplash1.h"
#include "mailgw/Relay.h"
#include "shell/Signals.h"

namespace app {

void Main(services::Services& services)
{
    WireServices(services);
    forms::setOnAllUnloaded([] { QCoreApplication::quit(); });
    // A termination request closes the program the way File > Exit does: the port is closed,
    // "Application Closed" is logged and every window unloads.
    shell::onTerminationSignal([] {
        if (core::Form1* f = forms::loaded<core::Form1>())
            f->Shutdown();
        forms::beginShutdown(); // before the main window was loaded (the splash showing)
        forms::UnloadAll();
        QCoreApplication::quit();
    });
    forms::get<core::frmSplash1>().Show();
    // Relay requests acknowledged before the last exit and not relayed then go once the port is open.
    QTimer::singleShot(0, &mailgw::RelayQueue::instance(), [] { mailgw::RelayQueue::instance().resume(); });
}

} // namespace app
