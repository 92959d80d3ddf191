#pragma once
// One station for the tests that need the main window on a radio: a temporary program folder with
// setup.ini, recorded message boxes, a pseudo-terminal as the radio on port 3, and the main window
// with its callsign, connected unless asked not to be.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>


#include "Pty.h"
#include "TestSupport.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "data/Data.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "station/Query.h"

struct Station {
    // How the station meets its radio when the test starts.
    enum class Port {
        Closed,         // not connected
        Connected,      // Connect clicked; the connect line already read from the radio
        OpenedDirectly, // the port opened by itself: nothing on the air, the main window has sent nothing
    };
    struct Setup {
        QByteArray settings;  // [Default] lines; a key given here replaces that key's default line
        QStringList without;  // default keys left out of setup.ini
        Port port = Port::Connected;
        QString callsign = QStringLiteral("Q0ABC"); // the main window's callsign box
    };

    testsupport::TempProgramFolder folder;
    testsupport::MsgBoxRecorder boxes;
    testsupport::Pty pty;
    QPointer<core::Form1> f; // a test may unload the main window before the end

    explicit Station(const QByteArray& settings = QByteArray(), bool connect = true,
                     const QString& callsign = QStringLiteral("Q0ABC"))
        : Station(Setup{settings, {}, connect ? Port::Connected : Port::Closed, callsign})
    {
    }

    explicit Station(const Setup& setup)
    {
        folder.write(QStringLiteral("setup.ini"),
                     testsupport::StationSetupIni(folder, setup.settings, setup.without, pty.slavePath()));
        f = &forms::get<core::Form1>();
        f->txtcallsign->setText(setup.callsign);
        if (setup.port == Port::Connected) {
            f->cmdConnect->click();
            pty.readLine(); // the connect line
        } else if (setup.port == Port::OpenedDirectly) {
            f->MSComm1->setCommPort(3);
            f->MSComm1->setSettings(QStringLiteral("9600,N,8,1"));
            f->MSComm1->setPortOpen(true);
        }
    }

    ~Station()
    {
        data::closeAll();
    }

    // The chat view's text, with the lines still waiting to go in (the view takes them in a few times a second).
    QString view() const
    {
        core::ChatFlush();
        return f->Text1->toPlainText();
    }
    QByteArray chatLog() const { return folder.read(QStringLiteral("chat.log")); }
    QByteArray errorLog() const { return folder.read(QStringLiteral("ErrorLog.txt")); }
};
