/*
 * Collects mail error texts in a single read-along window. ShowErrorLog adds a line break and
 * hands over to AppendErrorLog, which gets the window, appends the text and brings it up.
 */
#include "log.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace mailgw {

KESTRUNE_REGISTER_FORM(log)

log::log()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Email Error Log"));
    txtlog = new QPlainTextEdit(this);
    txtlog->setObjectName(QStringLiteral("txtlog"));
    txtlog->setAccessibleName(QStringLiteral("Email Error Log"));
    forms::makeLog(txtlog);
    // Server replies are kept as they came, one reply line per line.
    txtlog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtlog);
    resize(520, 300);
    setEscapeCloses(true);
}

void ShowErrorLog(const QString& text)
{
    AppendErrorLog(QStringLiteral("\r\n") + text);
}

void AppendErrorLog(const QString& text)
{
    log& w = forms::get<log>();
    forms::appendToLog(w.txtlog, text);
    // Qt looks at this attribute when the window is shown, so it must be set before Show.
    w.setAttribute(Qt::WA_ShowWithoutActivating, true);
    w.Show();
}

} // namespace mailgw
