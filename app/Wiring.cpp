#include "Wiring.h"

#include <QObject>

#include "core/ui/Chat.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "gps/McsBridge.h"
#include "gps/PositionCapture.h"
#include "gps/ui/frmMcs.h"
#include "gps/ui/frmgps.h"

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
    using namespace gps;
    // Whatever capture reports reaches the tracker window, loading it hidden when it is not loaded
    // (its load shows its warning and fills its list); its web view is made only when it is shown.
    PositionCapture& capture = tracker();
    QObject::connect(&capture, &PositionCapture::decoded, &capture,
                     [](const NmeaDisplay& shown) { forms::get<frmgps>().showDecoded(shown); });
    QObject::connect(&capture, &PositionCapture::messageLine, &capture, [](const QString& call, const QString& message) {
        forms::get<frmgps>().showMessageLine(call, message);
    });
    QObject::connect(&capture, &PositionCapture::statusText, &capture,
                     [](const QString& text) { forms::get<frmgps>().showStatus(text); });
    QObject::connect(&capture, &PositionCapture::stored, &capture, [] { forms::get<frmgps>().positionStored(); });
    QObject::connect(&capture, &PositionCapture::notStored, &capture, [](const QString& call, const QString& reason) {
        core::ReportNotStored(QStringLiteral("Save GPS Error: "), QStringLiteral("Position of ") + call, reason);
    });

    // The bridge is connected only through its window, and closing the window ends the connection:
    // what it reports goes to the window when it is loaded and loads nothing.
    McsBridge& bridge = mcs();
    const auto toWindow = [&bridge](auto signal, auto show) {
        QObject::connect(&bridge, signal, &bridge, [show](const auto&... args) {
            if (frmMcs* w = forms::loaded<frmMcs>())
                show(*w, args...);
        });
    };
    toWindow(&McsBridge::statusCleared, [](frmMcs& w) { w.clearStatus(); });
    toWindow(&McsBridge::status, [](frmMcs& w, const QString& line) { w.status(line); });
    toWindow(&McsBridge::connectedChanged, [](frmMcs& w, bool connected) { w.showButtons(connected); });
    toWindow(&McsBridge::received, [](frmMcs& w, const QString& text) { w.showReceived(text); });
    QObject::connect(&bridge, &McsBridge::chatLine, &bridge, &core::ChatAppend);
    QObject::connect(&bridge, &McsBridge::notice, &bridge, [](const QString& prompt) { forms::Notice(prompt); });
    QObject::connect(&bridge, &McsBridge::failed, &bridge,
                     [](const QString& prompt) { forms::MsgBox(prompt, forms::vbCritical); });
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
