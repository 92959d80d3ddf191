// Kestrune: a terminal for D-STAR radios on a serial port.
#include <QApplication>

#include "Main.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setQuitOnLastWindowClosed(false);
    core::Main();
    return QApplication::exec();
}
