#pragma once
// The "Email Error Log" window: what went wrong with the gateway's mail exchanges, one text after
// another, for as long as the window stays loaded.
#include "forms/Forms.h"

class QPlainTextEdit;

namespace mailgw {

class log : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "log";
    log();

    QPlainTextEdit* txtlog;
};

// Appends CR LF and the text to the window's log and shows it modelessly (loading it when needed).
// Never takes the keyboard focus from the window the operator is typing in.
void ShowErrorLog(const QString& text);

} // namespace mailgw
