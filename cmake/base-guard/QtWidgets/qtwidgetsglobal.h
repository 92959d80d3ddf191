// Every widget header of Qt begins by including this one. The base compiles with this folder first on
// its include path, so a widget header included there by any spelling (<QWidget>,
// <QtWidgets/QWidget>, <QtWidgets/qwidget.h>, a widget module's header) stops the build here.
#error "The base links no widget module: a window and its widgets belong in a ui/ folder"
