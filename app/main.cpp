// Kestrune: a terminal for D-STAR radios on a serial port.
#include <QApplication>

#include "Main.h"
#include "forms/FrameStyle.h"
#include "program/App.h"
#include "services/Services.h"

int main(int argc, char* argv[])
{
    app::tuneAllocator();
    // The tracker's web view shares OpenGL contexts with the windows; this must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setQuitOnLastWindowClosed(false);
    forms::keepFramesWhole();
    // The services live from here until the event loop has ended, and go before the application.
    services::Services services;
    app::Main(services);
    return QApplication::exec();
}
