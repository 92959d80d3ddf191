#pragma once
// The start-up window: logo, title, version and the donation line; ends after 3 s, a key or a click.
#include <QTimer>

#include "forms/Forms.h"

class QGroupBox;
class QLabel;

namespace core {

class frmSplash1 : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmSplash1";
    frmSplash1();
    void Form_Load() override;

    // Ends the splash once: stops the timer, loads and shows the main window, closes the splash.
    void ResumeStartUp();

    QGroupBox* Frame1;
    QLabel* imgLogo;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblDonate;
    QLabel* lblWeb;
    QTimer* Timer1;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool m_done = false;
};

} // namespace core
