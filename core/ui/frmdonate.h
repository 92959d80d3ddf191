#pragma once
// The donation note: donate.rtf from the program folder shown as rich text, and a Close button.
#include "forms/Forms.h"

class QPushButton;
class RichTextBox;

namespace core {

class frmdonate : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmdonate";
    frmdonate();
    void Form_Load() override;

    RichTextBox* Text1;
    QPushButton* Command1;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace core
