#pragma once
// Window handles and window messages, the small part of the Windows message interface the controls
// use: a widget gets a numeric handle ("hwnd") on request, and SendMessageA delivers a message to the
// widget behind a handle when that widget answers messages (it derives from AxWindowProc).
#include <QWidget>
#include <QtGlobal>

#include "AxExport.h"

namespace ax {

// Messages the program's widgets answer.
constexpr quint32 EM_CHARFROMPOS = 0x00D7; // lParam: POINTL* in client pixels; result: character index

struct POINTL {
    qint32 x;
    qint32 y;
};

// A widget that answers window messages.
class AX_API AxWindowProc {
public:
    virtual ~AxWindowProc();
    virtual qintptr WindowProc(quint32 msg, quintptr wParam, qintptr lParam) = 0;
};

// The handle of a widget (the same for its whole life, never reused); 0 for none.
AX_API qint32 hwndOf(QWidget* widget);
// The widget behind a handle, nullptr when it is gone.
AX_API QWidget* widgetOf(qint32 hwnd);
// Sends a message to the widget behind hwnd; 0 when the handle is gone or the widget does not answer.
AX_API qintptr SendMessageA(qint32 hwnd, quint32 msg, quintptr wParam, qintptr lParam);

} // namespace ax
