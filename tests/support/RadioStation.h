#pragma once
// One station for the tests that need no window: a temporary program folder with setup.ini, a
// pseudo-terminal as the radio on port 3, fresh services of its own (the radio link connected as the
// main window's Connect connects it, the dispatcher routed to the services). What the base hands the
// chat view and the status bar is recorded instead of shown. The services go with the station.
#include <QObject>
#include <QStringList>

#include <memory>

#include "BaseSupport.h"
#include "Pty.h"
#include "core/Notices.h"
#include "core/RadioLink.h"
#include "core/Receive.h"
#include "data/Data.h"
#include "services/Services.h"

struct RadioStation {
    struct Setup {
        QByteArray settings; // [Default] lines; a key given here replaces that key's default line
        bool connect = true;  // Connect, and the connect line read from the radio
        QString callsign = QStringLiteral("Q0ABC"); // the own callsign (the main window's callsign box)
    };

    testsupport::ProgramFolder folder;
    testsupport::Pty pty;
    std::unique_ptr<services::Services> services;
    QStringList chat;   // each text handed to the chat view, as handed
    QStringList status; // each status-bar text
    QStringList failed; // each received text whose handling failed ("On Comm :" in the main window)
    int attention = 0;  // each request for the user's attention (the main window's taskbar flashing)
    QObject listener;   // the recording ends with the station

    explicit RadioStation(const QByteArray& settings = QByteArray()) : RadioStation(Setup{settings}) {}

    explicit RadioStation(const Setup& setup)
    {
        folder.write(QStringLiteral("setup.ini"), testsupport::StationSetupIni(folder, setup.settings, {}, pty.slavePath()));
        services = std::make_unique<services::Services>();
        core::RadioLink& link = core::radio();
        link.setCallsign(setup.callsign);
        core::Notices& n = core::notices();
        QObject::connect(&n, &core::Notices::chatLine, &listener, [this](const QString& text) { chat << text; });
        QObject::connect(&n, &core::Notices::statusText, &listener, [this](const QString& text) { status << text; });
        QObject::connect(&n, &core::Notices::attentionWanted, &listener, [this] { ++attention; });
        QObject::connect(&link, &core::RadioLink::receiveFailed, &listener, [this](const QString& why) { failed << why; });
        if (setup.connect && link.Connect())
            pty.readLine(); // the connect line
    }

    ~RadioStation()
    {
        services.reset();
        data::closeAll();
    }

    // The chat lines as the view shows them: CR LF, CR and LF each end a line.
    QString view() const
    {
        QString text = chat.join(QString());
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }
    QByteArray chatLog() const { return folder.read(QStringLiteral("chat.log")); }
    QByteArray errorLog() const { return folder.read(QStringLiteral("ErrorLog.txt")); }
};
