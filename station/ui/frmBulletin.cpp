/*
 * Edits a bulletin whose text comes from typing or from a file decoded as Windows-1252, and goes
 * out to a file or over the radio. Opening, saving and sending each copy the text into m_kept once
 * they have succeeded. The question asked before the text is discarded compares the box with that
 * copy, so setting it any earlier would let unsaved text go without a warning. File names come
 * from CommonDialog, which asks Qt's dialogs or a handler put in their place.
 */
#include "frmBulletin.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QVBoxLayout>

#include "Beacons.h"
#include "core/ui/Form1.h"
#include "core/ui/Link.h"
#include "VbError.h"
#include "forms/MsgBox.h"
#include "serial/Cp1252.h"

using namespace core;

namespace station {

KESTRUNE_REGISTER_FORM(frmBulletin)

namespace {

// The handler is made on first use and shared by every CommonDialog, so setting it once replaces
// the dialogs of all instances until an empty handler is set.
CommonDialog::Handler& dialogHandler()
{
    static CommonDialog::Handler h;
    return h;
}

// "Text (*.txt)|*.txt|All Files (*.*)|*.*" as a file dialog's filter list.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Walks whole text|pattern pairs; a last part without a partner is dropped. Qt reads the
    // patterns from the brackets, separated by spaces, so "Text|*.txt;*.log" becomes "Text (*.txt
    // *.log)", while "Text (*.txt)|*.txt" keeps its own brackets.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (parts.at(i).contains(QLatin1Char('(')) ? parts.at(i) : parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

bool CommonDialog::ShowOpen()
{
    return show(false);
}

bool CommonDialog::ShowSave()
{
    return show(true);
}

void CommonDialog::setHandler(Handler handler)
{
    dialogHandler() = std::move(handler);
}

bool CommonDialog::show(bool save)
{
    QString chosen;
    if (dialogHandler()) {
        chosen = dialogHandler()(*this, save);
    } else {
        auto* owner = qobject_cast<QWidget*>(parent());
        chosen = save ? QFileDialog::getSaveFileName(owner, DialogTitle, FileName, qtFilter(Filter))
                      : QFileDialog::getOpenFileName(owner, DialogTitle, FileName, qtFilter(Filter));
    }
    // An empty path means cancel, both from the handler and from Qt's dialogs. FileName changes
    // only past this check, and it is also where the next dialog starts.
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

// Copies the text piece by piece, each piece ending before a CR, and writes CR LF after it.
// "a\rb\r\nc" gives "a\r\nb\r\nc\r\n"; empty input gives empty text.
QString BulletinFileText(const QByteArray& bytes)
{
    const QString content = fromCp1252(bytes);
    QString text;
    text.reserve(content.size() + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content.at(i) != QLatin1Char('\r'))
            continue;
        text += QStringView(content).mid(start, i - start);
        text += QLatin1String("\r\n");
        // Skips the LF of a CR LF pair, which would otherwise open the next line as a stray
        // character.
        if (i + 1 < content.size() && content.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Something is left here only when the file does not end in a line break, so a final break is
    // not doubled.
    if (start < content.size()) {
        text += QStringView(content).mid(start);
        text += QLatin1String("\r\n");
    }
    return text;
}

frmBulletin::frmBulletin()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Bulletin"));
    resize(520, 360);

    Text1 = new TextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    CommonDialog1 = new CommonDialog(this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));

    menuBar = new QMenuBar(this);
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    // The owner's type is left open because two entries sit directly on the menu bar and the other
    // three in the File menu.
    auto entry = [this](auto* owner, const char* text, const char* name, void (frmBulletin::*click)()) {
        QAction* a = owner->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, click);
        return a;
    };
    mnuOpen = entry(mnuFile, "&Open", "mnuOpen", &frmBulletin::mnuOpen_Click);
    mnuSave = entry(mnuFile, "&Save", "mnuSave", &frmBulletin::mnuSave_Click);
    mnuExit = entry(mnuFile, "E&xit", "mnuExit", &frmBulletin::mnuExit_Click);
    mnuClear = entry(menuBar, "&Clear Window", "mnuClear", &frmBulletin::mnuClear_Click);
    mnuSend = entry(menuBar, "Send &Bulletin", "mnuSend", &frmBulletin::mnuSend_Click);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    layout->addWidget(Text1);
    Text1->setAccessibleName(QStringLiteral("Bulletin"));
    setEscapeCloses(true);
}

void frmBulletin::escapePressed()
{
    mnuExit_Click();
}

// An empty result means there is nothing to ask. The comparison is by content, so typing back to
// the kept text also closes without a question.
QString frmBulletin::unsentQuestion() const
{
    const QString text = Text1->Text();
    if (text.isEmpty() || text == m_kept)
        return QString();
    return QStringLiteral("The bulletin has not been sent or saved. Close the editor and discard it?");
}

void frmBulletin::mnuClear_Click()
{
    if (forms::MsgBox(QStringLiteral("Clear Main Window?"), forms::vbQuestion | forms::vbOKCancel,
                      QStringLiteral("Confirm...")) == forms::vbOK)
        Text1->setText(QString());
}

void frmBulletin::mnuExit_Click()
{
    Hide();
}

void frmBulletin::mnuOpen_Click()
{
    CommonDialog1->DialogTitle = QStringLiteral("Select File ...");
    CommonDialog1->Filter = QStringLiteral("Text File (*.txt)|*.txt|All Files (*.*)|*.*");
    if (!CommonDialog1->ShowOpen())
        return;
    QFile file(CommonDialog1->FileName);
    QByteArray bytes;
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        bytes = file.readAll();
        // readAll has no failure result of its own: a broken read just returns fewer bytes, and
        // the file's error state tells it from a short file.
        ok = file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        forms::MsgBox(QStringLiteral("Cannot open the file %1:\r\n%2").arg(CommonDialog1->FileName, file.errorString()),
                      forms::vbCritical | forms::vbOKOnly, QStringLiteral("Bulletin"));
        return;
    }
    Text1->setText(BulletinFileText(bytes));
    // Read back from the box, not taken from the decoded bytes, so a change the box makes to the
    // text it is given does not count as an edit.
    m_kept = Text1->Text();
}

void frmBulletin::mnuSave_Click()
{
    CommonDialog1->DialogTitle = QStringLiteral("Select File ...");
    CommonDialog1->Filter = QStringLiteral("Text (*.txt)|*.txt");
    if (!CommonDialog1->ShowSave())
        return;
    const QByteArray bytes = toCp1252(Text1->Text() + QStringLiteral("\r\n"));
    // The file is replaced only once the whole text is written.
    QSaveFile file(CommonDialog1->FileName);
    // A short write stops the chain before commit, and QSaveFile then discards its temporary file.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        forms::MsgBox(QStringLiteral("Cannot save the file %1:\r\n%2").arg(CommonDialog1->FileName, file.errorString()),
                      forms::vbCritical | forms::vbOKOnly, QStringLiteral("Bulletin"));
        return;
    }
    m_kept = Text1->Text();
}

// Confirmation comes first, then the port test, then the send. A VbError from TXSendData skips the
// update of m_kept, so the text still counts as unsent and closing asks about it.
void frmBulletin::mnuSend_Click()
{
    if (forms::MsgBox(QStringLiteral("Send Bulletin Now?"), forms::vbQuestion | forms::vbOKCancel,
                      QStringLiteral("Confirm...")) != forms::vbOK)
        return;
    if (!forms::get<Form1>().PortTest())
        return;
    try {
        const QString text = Text1->Text();
        TXSendData(text + QLatin1Char('\r'));
        m_kept = text;
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description(), forms::vbCritical | forms::vbOKOnly, QStringLiteral("Bulletin"));
    }
}

} // namespace station
