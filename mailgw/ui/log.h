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

// Appends the text directly behind the log's text and shows the window modelessly (loading it when
// needed). Never takes the keyboard focus from the window the operator is typing in.
void AppendErrorLog(const QString& text);
// The same with CR LF before the text.
void ShowErrorLog(const QString& text);

} // namespace mailgw
