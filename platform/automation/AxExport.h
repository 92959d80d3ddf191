#pragma once
// Symbol visibility of the shared automation runtime, used by the program and by every control library.
#include <QtCore/qglobal.h>

#if defined(KAX_BUILD)
#define AX_API Q_DECL_EXPORT
#else
#define AX_API Q_DECL_IMPORT
#endif
