#pragma once
// The bulletin editor: a one-shot text of any number of lines, loaded from or saved to a text file
// and sent once over the radio.
#include <QObject>
#include <QString>
#include <functional>

#include "forms/Forms.h"

class QAction;
class QMenu;
class QMenuBar;

namespace station {

class TextBox;

// The window's file dialog; the open and the save dialog share it. Filter is "text|pattern|text|pattern".
class CommonDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString DialogTitle;
    QString Filter;
    QString FileName; // the file last chosen

    // Each returns false when the user cancelled (FileName is then left as it was).
    bool ShowOpen();
    bool ShowSave();

    // Replaces the dialogs (tests): the handler returns the chosen path, or an empty text to cancel.
    using Handler = std::function<QString(const CommonDialog& dialog, bool save)>;
    static void setHandler(Handler handler);

private:
    bool show(bool save);
};

class frmBulletin : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmBulletin";
    frmBulletin();

    TextBox* Text1;
    CommonDialog* CommonDialog1;
    QMenuBar* menuBar;
    QMenu* mnuFile;
    QAction* mnuOpen;
    QAction* mnuSave;
    QAction* mnuExit;
    QAction* mnuClear;
    QAction* mnuSend;

    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuExit_Click();
    void mnuClear_Click();
    void mnuSend_Click();

protected:
    // Escape does what File > Exit does: hides the editor, its text kept.
    void escapePressed() override;
    // Closing by the frame unloads the editor and its text: a text not sent, saved or opened from a
    // file goes only when the user says so.
    QString unsentQuestion() const override;

private:
    QString m_kept; // the text as last sent, saved or opened; empty at first
};

// A bulletin file's bytes as editor text: a line ends at CR LF or at a lone CR (a lone LF stays inside
// its line), and every line, the last one too, is followed by CR LF.
QString BulletinFileText(const QByteArray& bytes);

} // namespace station
