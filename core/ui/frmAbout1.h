#pragma once
// The About box: logo, title, version and the donation line on a white frame without a title bar.
// A key press or a click on the frame or the logo hides it; it stays loaded for the next showing.
#include "forms/Forms.h"

class QFrame;
class QLabel;

namespace core {

class frmAbout1 : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmAbout1";
    frmAbout1();
    void Form_Load() override;

    QFrame* Frame1;
    QLabel* imgLogo;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* Label1;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace core
