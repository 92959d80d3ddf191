#include "log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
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
    txtlog->setReadOnly(true);
    txtlog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    QTextCursor end(w.txtlog->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    w.txtlog->verticalScrollBar()->setValue(w.txtlog->verticalScrollBar()->maximum());
    w.setAttribute(Qt::WA_ShowWithoutActivating, true);
    w.Show();
}

} // namespace mailgw
