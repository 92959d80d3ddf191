#pragma once
// The program's rich-text box (chat view, send box, bridge view, donation note).
#include <QTextEdit>

class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr) : QTextEdit(parent) { setAcceptRichText(false); }
};
