#include "Wiring.h"

#include <QAction>
#include <QCheckBox>

#include "VbError.h"
#include "core/Logs.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "forms/MsgBox.h"
#include "station/HeardList.h"
#include "station/Presence.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"
#include "station/ui/frmHeardList.h"
#include "station/ui/frmPMMessages.h"

namespace app {

namespace {

// The radio link, the receive dispatcher's steps, logs and status texts.
void wireCore()
{
}

// Private messages, presence, the query, the heard list.
void wireStation()
{
    using namespace station;
    // A line for the chat view; the services check its colour first, so the view takes it.
    const auto chat = [](const QString& text, const QString& colourKey) {
        try {
            core::ChatAppend(text, colourKey);
        } catch (const vb::VbError& e) {
            core::SaveLogIfEnabled(QStringLiteral("Chat: "), e.description());
        }
    };

    // Storing a heard station or a message touches the list window's data: the window is loaded hidden
    // and its load fills its list.
    HeardListStore& heard = heardListStore();
    QObject::connect(&heard, &HeardListStore::storing, [] { forms::get<frmHeardList>(); });
    QObject::connect(&heard, &HeardListStore::notStored, &core::ReportNotStored);

    PrivateMessages& pm = privateMessages();
    pm.setSeeAllTest([] {
        const core::Form1* f = forms::loaded<core::Form1>();
        return f && f->chkcall->isChecked();
    });
    QObject::connect(&pm, &PrivateMessages::storing, [] { forms::get<frmPMMessages>(); });
    QObject::connect(&pm, &PrivateMessages::notStored, &core::ReportNotStored);
    QObject::connect(&pm, &PrivateMessages::chatLine, chat);
    QObject::connect(&pm, &PrivateMessages::flash, &core::FlashMainWindowIfInBackground);

    QObject::connect(&presence(), &Presence::statusChanged, [](bool away) {
        if (core::Form1* f = forms::loaded<core::Form1>()) {
            f->mnuAway->setChecked(away);
            f->mnuOnline->setChecked(!away);
        }
    });

    QObject::connect(&query(), &Query::chatLine, chat);
    QObject::connect(&query(), &Query::notice, [](const QString& text) { forms::Notice(text); });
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
