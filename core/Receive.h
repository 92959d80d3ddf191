#pragma once
// Receive assembly and dispatch: received text is collected into lines and each line goes to
// exactly one of the tracker, a frame handler, the e-mail relay, a filter or the chat view, in the
// order RouteLine (Routing.h) gives.
#include <QString>

#include <functional>

#include "Routing.h"

namespace core {

// The receive buffer: text received since the last dispatched line.
QString& RXBuffer();

// Appends text received from the port to the buffer and dispatches it once it ends with a line end.
void HandleInput(const QString& InBuff);

// Hands a chat line to the MCS bridge: every shown received line and every line the user sends.
void ForwardToMcs(const QString& line);

// Watches the dispatcher: each handler's name and what it is handed, just before it is called
// (tests and tracing; the handlers are called directly all the same). Pass {} to stop watching.
using DispatchWatcher = std::function<void(const QString& handler, const QString& argument)>;
void setDispatchWatcher(DispatchWatcher watcher);


} // namespace core
