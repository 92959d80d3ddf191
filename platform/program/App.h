#pragma once
// The program's identity and its folder (where setup.ini, Data.db, ErrorLog.txt, sounds and logo live).
#include <QString>

namespace app {

QString path();                     // the program folder; the executable's folder unless set
void setPath(const QString& path);  // tests point the program folder at a temporary folder
QString title();                    // "Kestrune"
int major();
int minor();
int revision();
QString version();                  // "1.0.0"
QString homePage();                 // the program's home page, named in the footer of mail it sends
// The update server's host when setup.ini names none (key UpdateHost); no server answers there yet.
QString defaultUpdateHost();
// Whether a web view can start its browser process here. Run as root, the browser's sandbox refuses
// to start and takes the whole program down with it, unless the sandbox was turned off on purpose
// (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS).
bool webViewCanStart();

} // namespace app
