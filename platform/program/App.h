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
// Sets the C library's allocator up as the program needs it; call first thing in main(). Blocks of a
// megabyte and more (the documents of the chat view and the activity logs, a part of a fetched
// mailbox) are kept on mapped memory, which grows in place and goes back to the system when freed.
// Left to itself the allocator serves them from the heap once a big block was freed, and there a
// block that grows is copied whole: a log of 300,000 lines stood still for up to 170 ms.
void tuneAllocator();

} // namespace app
