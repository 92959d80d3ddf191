#include "frmdonate.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/App.h"
#include "forms/RichTextBox.h"
#include "forms/Rtf.h"

namespace core {

KESTRUNE_REGISTER_FORM(frmdonate)

frmdonate::frmdonate()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Donate Details"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Text1 = new RichTextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("Donate Details"));
    Text1->setReadOnly(true);
    Text1->setTabChangesFocus(true);
    // The note wraps at the box's width with a margin, and the box's border stays whole at any display
    // scale.
    Text1->setLineWrapMode(QTextEdit::WidgetWidth);
    forms::drawFrameInside(Text1);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1, 1);
    layout->addLayout(buttons);
    setFixedSize(480, 380);
    connect(Command1, &QPushButton::clicked, this, [this] { forms::Unload(this); });
    Command1->setFocus();
    setEscapeCloses(true);
}

void frmdonate::Form_Load()
{
    // A missing or unreadable note leaves the box empty, without a message.
    QFile file(app::path() + QStringLiteral("/donate.rtf"));
    if (file.open(QIODevice::ReadOnly))
        forms::RtfToDocument(file.readAll(), Text1->document());
    Text1->document()->setDocumentMargin(12);
}

void frmdonate::showEvent(QShowEvent* e)
{
    // Centred on the main window it is opened from (on the screen when that is not shown).
    centreOnOpener();
    forms::Form::showEvent(e);
}

} // namespace core
