/*
 * Shows a frameless white box with logo, title, version and a line of text, centred on its screen,
 * until a key or a click closes it. The constructor builds the fixed layout, Form_Load fills in
 * what depends on the running program, and showEvent places the box and takes the focus that key
 * presses need. Clicks on the frame and logo arrive through eventFilter.
 */
#include "frmAbout1.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "program/App.h"

namespace core {

KESTRUNE_REGISTER_FORM(frmAbout1)

frmAbout1::frmAbout1()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFocusPolicy(Qt::StrongFocus);
    // Background and text colours are set together, so the text stays readable when the desktop
    // theme is dark.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    imgLogo = new QLabel(Frame1);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    lblProductName = new QLabel(Frame1);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont large = lblProductName->font();
    // Scaled from the label's own font: 10 points become 22.
    large.setPointSizeF(large.pointSizeF() * 2.2);
    large.setBold(true);
    lblProductName->setFont(large);
    lblVersion = new QLabel(QStringLiteral("Version"), Frame1);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    Label1 = new QLabel(QStringLiteral("Please donate towards the future development of Kestrune"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    auto* inner = new QVBoxLayout(Frame1);
    inner->setContentsMargins(24, 18, 24, 18);
    inner->setSpacing(10);
    for (QLabel* label : {imgLogo, lblProductName, lblVersion, Label1}) {
        label->setAlignment(Qt::AlignCenter);
        inner->addWidget(label);
    }
    // A click on a label stays there; only the frame and the logo close the box.
    for (QLabel* label : {lblProductName, lblVersion, Label1})
        label->setAttribute(Qt::WA_NoMousePropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(Frame1);
    Frame1->installEventFilter(this);
    imgLogo->installEventFilter(this);
    setFixedSize(400, 300);
}

void frmAbout1::Form_Load()
{
    lblVersion->setText(QStringLiteral("Version ") + app::version());
    lblProductName->setText(app::title());
    const QPixmap logo(app::path() + QStringLiteral("/KestruneLogo.bmp"));
    // Without a readable picture the label stays empty and the rest still shows. The picture is
    // fitted into 240 by 110 with its proportions kept: 480 by 110 becomes 240 by 55.
    if (!logo.isNull())
        imgLogo->setPixmap(logo.scaled(240, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void frmAbout1::showEvent(QShowEvent* e)
{
    // Done at each showing and before the base class handles the event; the available area leaves
    // out panels and taskbars.
    if (QScreen* s = screen()) {
        QRect frame = geometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    forms::Form::showEvent(e);
    setFocus();
}

void frmAbout1::keyPressEvent(QKeyEvent* e)
{
    // Any key closes the box, modifiers included; accepting the event keeps it from going on to a
    // parent widget.
    e->accept();
    Hide();
}

bool frmAbout1::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == Frame1 || watched == imgLogo) && e->type() == QEvent::MouseButtonPress) {
        Hide();
        // The press is used up here; other events and other widgets go to the base class.
        return true;
    }
    return forms::Form::eventFilter(watched, e);
}

} // namespace core
