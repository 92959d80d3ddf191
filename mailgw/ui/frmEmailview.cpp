/*
 * Displays one mail, read-only, in three single-line fields and a body box. The constructor builds
 * the empty window, and showMail then fills it, replacing whatever was shown before, so one window
 * can serve for several mails in turn.
 */
#include "frmEmailview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/Accessible.h"

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmEmailview)

frmEmailview::frmEmailview()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("View Email"));
    // Returns a plain QWidget, so the callers cast back; the static_cast holds because each widget
    // is created as that very type in the same expression.
    auto named = [this](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    txtFrom = static_cast<QLineEdit*>(named(new QLineEdit(this), "txtFrom"));
    txtSubject = static_cast<QLineEdit*>(named(new QLineEdit(this), "txtSubject"));
    txtTime = static_cast<QLineEdit*>(named(new QLineEdit(this), "txtTime"));
    txtbody = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "txtbody"));
    txtbody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtbody->setTabChangesFocus(true);
    // A viewer: the fields can be read and copied, not changed.
    for (QLineEdit* box : {txtFrom, txtSubject, txtTime})
        box->setReadOnly(true);
    txtbody->setReadOnly(true);
    cmdClose = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Close"), this), "cmdClose"));

    auto* grid = new QGridLayout;
    // List order gives the grid row: From 0, Subject 1, Date/Time 2. The tab order further down is
    // set separately and must be kept in step.
    const QList<QPair<QString, QWidget*>> rows{{QStringLiteral("From"), txtFrom},
                                               {QStringLiteral("Subject"), txtSubject},
                                               {QStringLiteral("Date/Time"), txtTime}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(forms::caption(rows[i].first, rows[i].second, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(forms::caption(QStringLiteral("Body"), txtbody, this));
    layout->addWidget(txtbody, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    resize(520, 420);
    setTabOrder(txtFrom, txtSubject);
    setTabOrder(txtSubject, txtTime);
    setTabOrder(txtTime, txtbody);
    setTabOrder(txtbody, cmdClose);
    // Starts in the body, so the arrow and page keys work on the text at once.
    txtbody->setFocus();

    connect(cmdClose, &QPushButton::clicked, this, [this] { forms::Unload(this); });
    setEscapeCloses(true);
}

// The body comes by value because replace() changes the string in place; the caller's text keeps
// its CR LF. A body of A CR LF B becomes A LF B, and a lone LF passes unchanged.
void frmEmailview::showMail(const QString& from, const QString& subject, QString body, const QString& time)
{
    txtFrom->setText(from);
    txtSubject->setText(subject);
    // QPlainTextEdit breaks lines at LF; the stored CR LF line breaks are shown as line breaks.
    txtbody->setPlainText(body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    txtTime->setText(time);
}

} // namespace mailgw
