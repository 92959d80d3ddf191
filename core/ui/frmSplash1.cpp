/*
 * Shows the start-up window and passes control to the main window. Form_Load fills in the texts
 * and the logo and starts the timer; the timer, a key press or a click then leads to
 * ResumeStartUp, which shows Form1 and unloads this form. These paths share m_done, so whichever
 * comes first does the work and later ones return at once.
 */
#include "frmSplash1.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "Form1.h"
#include "program/App.h"

namespace core {

KESTRUNE_REGISTER_FORM(frmSplash1)

frmSplash1::frmSplash1()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    Frame1 = new QGroupBox(this);
    imgLogo = new QLabel(Frame1);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    lblProductName = new QLabel(Frame1);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big = lblProductName->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblProductName->setFont(big);
    lblVersion = new QLabel(Frame1);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDonate = new QLabel(QStringLiteral("Please donate towards the future development of Kestrune"), Frame1);
    lblWeb = new QLabel(QStringLiteral("https://kestrune.example.org"), Frame1);
    auto* inner = new QVBoxLayout(Frame1);
    for (QLabel* l : {imgLogo, lblProductName, lblVersion, lblDonate, lblWeb}) {
        l->setAlignment(Qt::AlignCenter);
        inner->addWidget(l);
    }
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame1);
    // A mouse press goes to the child widget under the pointer, not to the form, so the form
    // watches the frame and the logo through eventFilter.
    Frame1->installEventFilter(this);
    imgLogo->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(3000);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &frmSplash1::ResumeStartUp);
    resize(420, 300);
}

void frmSplash1::Form_Load()
{
    lblVersion->setText(QStringLiteral("Version %1.%2.%3").arg(app::major()).arg(app::minor()).arg(app::revision()));
    lblProductName->setText(app::title());
    const QPixmap logo(app::path() + QStringLiteral("/KestruneLogo.bmp"));
    // A missing or unreadable picture leaves the label empty; one of 480 by 480 shrinks to 120 by
    // 120.
    if (!logo.isNull())
        imgLogo->setPixmap(logo.scaled(240, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Timer1->start();
}

void frmSplash1::ResumeStartUp()
{
    if (m_done)
        return;
    // Set before Show, so that a second trigger arriving while the main window comes up returns at
    // the check above.
    m_done = true;
    Timer1->stop();
    Form1& main = forms::get<Form1>();
    main.Show();
    forms::Unload(this);
}

void frmSplash1::keyPressEvent(QKeyEvent* e)
{
    ResumeStartUp();
    e->accept();
}

bool frmSplash1::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == Frame1 || watched == imgLogo) && e->type() == QEvent::MouseButtonPress) {
        ResumeStartUp();
        return true;
    }
    return forms::Form::eventFilter(watched, e);
}

} // namespace core
