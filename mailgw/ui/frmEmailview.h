#pragma once
// One stored e-mail ("View Email"); what is typed into it is never saved.
#include "forms/Forms.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mailgw {

class frmEmailview : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmEmailview";
    frmEmailview();

    // Fills the boxes with one stored mail; the body's CR LF line breaks show as line breaks.
    void showMail(const QString& from, const QString& subject, QString body, const QString& time);

    QLineEdit* txtFrom;
    QLineEdit* txtSubject;
    QPlainTextEdit* txtbody;
    QLineEdit* txtTime;
    QPushButton* cmdClose;
};

} // namespace mailgw
