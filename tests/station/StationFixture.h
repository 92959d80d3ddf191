#pragma once
// This station for the private-message, heard-list and query tests: a temporary program folder,
// recorded message boxes, a pseudo-terminal as the radio, and the main window (connected unless asked
// not to be).
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "Pty.h"
#include "TestSupport.h"
#include "core/Form1.h"
#include "core/Receive.h"
#include "data/Data.h"
#include "forms/RichTextBox.h"

struct Station {
    testsupport::TempProgramFolder folder;
    testsupport::MsgBoxRecorder boxes;
    testsupport::Pty pty;
    core::Form1* f = nullptr;

    // Settings given first win over the defaults written after them (the first key line counts).
    explicit Station(const QByteArray& extraSettings = QByteArray(), bool connect = true,
                     const QString& callsign = QStringLiteral("Q0ABC"))
    {
        folder.write(QStringLiteral("setup.ini"),
                     "[Default]\r\n" + extraSettings
                         + "callsign=Q0ABC\r\nbaud=9600\r\ncommport=3\r\nrxtime=0\r\ntxtime=0\r\n"
                           "ErrorLog=1\r\nlogenable=1\r\nlogpath="
                         + folder.file(QStringLiteral("chat.log")).toUtf8() + "\r\nAutoReplyText=I am away\r\n"
                         + "[Ports]\r\ncom3=" + pty.slavePath().toUtf8() + "\r\n");
        core::RXBuffer().clear();
        f = &forms::get<core::Form1>();
        f->txtcallsign->setText(callsign);
        if (connect) {
            f->cmdConnect->click();
            pty.read(1000); // the connect line
        }
    }
    ~Station()
    {
        f->Timer1->stop();
        data::closeAll();
    }

    QString view() const { return f->Text1->toPlainText(); }
    QByteArray chatLog() const { return folder.read(QStringLiteral("chat.log")); }
    QByteArray errorLog() const { return folder.read(QStringLiteral("ErrorLog.txt")); }
};
