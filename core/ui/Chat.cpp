#include "Chat.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDialog>
#include <QHash>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QAction>
#include <QLineEdit>
#include <QWidget>


#include "Ax.h"
#include "Convert.h"
#include "Form1.h"
#include "Link.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "VbError.h"
#include "forms/MsgBox.h"
#include "forms/ParagraphStackLayout.h"
#include "forms/QuietScrollBar.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "forms/Flash.h"
#include "program/FrameBudget.h"

namespace core {

QColor ColourFromNumber(qint32 number)
{
    const quint32 n = static_cast<quint32>(number);
    return QColor(static_cast<int>(n & 0xff), static_cast<int>((n >> 8) & 0xff), static_cast<int>((n >> 16) & 0xff));
}

qint32 NumberFromColour(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void SetColour(QWidget* w, const QString& key, QPalette::ColorRole role)
{
    const qint32 n = vb::CLng(SettingOrDefault(key));
    QPalette p = w->palette();
    p.setColor(role, ColourFromNumber(n));
    w->setPalette(p);
}

namespace {

// The chat view's font with the stored name, bold, italic and size applied, in this order.
QFont storedFont(QFont f)
{
    f.setFamily(SettingOrDefault(keys::font));
    f.setBold(vb::CBool(SettingOrDefault(keys::bold)));
    f.setItalic(vb::CBool(SettingOrDefault(keys::italic)));
    const double size = vb::CDbl(SettingOrDefault(keys::size));
    if (size > 0)
        f.setPointSizeF(size);
    if (f.family() == QLatin1String("Monospace"))
        f.setStyleHint(QFont::TypeWriter);
    return f;
}

} // namespace

void Loadfont()
{
    RichTextBox* view = forms::get<Form1>().Text1;
    view->setFont(storedFont(view->font()));
}

namespace {

// The longest run of characters without a blank that the view lays out as one word. Qt's line
// breaking scans the rest of a word for every line it fills, so a word far longer than the view (a
// received line without blanks) costs time in the square of its length: 256 KiB froze the window for
// seconds, 1 MiB for minutes. A longer run is shown broken into pieces of this length by line breaks
// inside its paragraph; every character stays in the view, and the chat log keeps the line as received.
constexpr qsizetype longestShownWord = 1024;

// True when a line break may go before text[i] without splitting a character: not inside a
// surrogate pair, not before a combining mark.
bool breakableBefore(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    return !c.isLowSurrogate() && !c.isMark();
}

QString breakLongWords(const QString& text)
{
    QString out;
    qsizetype copied = 0; // text before this is in out
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace()) {
            run = 0;
            continue;
        }
        if (run >= longestShownWord && breakableBefore(text, i)) {
            if (out.isEmpty())
                out.reserve(text.size() + text.size() / longestShownWord + 1);
            out += QStringView(text).mid(copied, i - copied);
            out += QChar::LineSeparator;
            copied = i;
            run = 0;
        }
        ++run;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

QString viewText(const QString& text)
{
    QString out = breakLongWords(text);
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

namespace {

// Enter in the send box sends (the key does not also go into the box); a click in it stops the flashing.
class SendKeyFilter : public QObject {
public:
    explicit SendKeyFilter(Form1* form)
        : QObject(form->txtSend)
        , m_form(form)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                cmdSend_Click();
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress)
            forms::StopFlash(m_form);
        return QObject::eventFilter(watched, event);
    }

private:
    Form1* m_form;
};

// Paints the main window at most once a screen frame. Every received line changes the chat view;
// painting it for each line of a burst would make reception wait for the painting. A repaint asked
// for within a frame of the last one is held back and done when the frame is over, with every change
// since then in it.
class FramePacer : public QObject {
public:
    explicit FramePacer(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        m_due.setSingleShot(true);
        m_due.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_due, &QTimer::timeout, this, [this] {
            m_painted.invalidate();
            QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        });
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest)
            return QObject::eventFilter(watched, event);
        const qint64 frame = frameMs();
        if (!m_painted.isValid() || m_painted.elapsed() >= frame) {
            m_due.stop();
            m_painted.start();
            return false; // paints now
        }
        if (!m_due.isActive())
            m_due.start(int(frame - m_painted.elapsed()));
        return true;
    }

private:
    qint64 frameMs() const
    {
        const QScreen* screen = m_window->screen();
        const qreal rate = screen ? screen->refreshRate() : 60;
        return rate > 0 ? qMax<qint64>(1, qint64(1000 / rate)) : 16;
    }

    QWidget* m_window;
    QElapsedTimer m_painted; // when the window last painted; invalid when a held-back paint is due
    QTimer m_due;
};

} // namespace

namespace {

struct ViewLimit {
    int keep = 10000; // lines the view keeps at least
    int batch = 1000; // lines removed at once when it holds keep + batch
};
ViewLimit& viewLimit()
{
    static ViewLimit limit;
    return limit;
}

// The longest a line waits for the chat view: while lines arrive the view takes them in at most
// this often, all waiting lines in one edit, and is repainted where it changed.
constexpr qint64 chatInterval = 250;

// The lines waiting for the chat view. Painting the view for every received line cost more than
// receiving it; a few times a second is as often as anyone reads. The colour and the text are taken
// when the writer adds the line, so a line is shown exactly as it was at that moment.
//
// When the time is up the view takes the waiting lines in slices, one a turn of the event loop, each
// as long as the frame's budget (app::FrameBudget) leaves, so that a burst (thousands of lines from
// the MCS server in a quarter of a second) never holds the window up for longer. A slice works in
// small steps (a few dozen lines in one edit) and stops at the first step that ends past its time:
// laying out a line costs 10-20 us, and a count of lines guessed from the last slice overshot the
// budget by half when the machine was busy. The trim is sliced the same way. ChatFlush takes
// everything in at once.
class ChatQueue : public QObject {
public:
    explicit ChatQueue(Form1* form)
        : QObject(form)
        , m_form(form)
    {
        setObjectName(QStringLiteral("ChatQueue"));
        current() = this;
        m_due.setSingleShot(true);
        QObject::connect(&m_due, &QTimer::timeout, this, [this] { slice(); });
    }

    // The queue of the loaded main window's chat view.
    static ChatQueue* of(Form1& form)
    {
        ChatQueue* q = current();
        return q && q->m_form == &form ? q : nullptr;
    }
    static QPointer<ChatQueue>& current()
    {
        static QPointer<ChatQueue> queue;
        return queue;
    }

    bool isEmpty() const { return m_pending.isEmpty(); }

    void add(QString text, QTextCharFormat format)
    {
        m_pending.append({std::move(text), std::move(format)});
        if (!m_due.isActive()) {
            const qint64 since = m_shown.isValid() ? m_shown.elapsed() : chatInterval;
            m_due.start(int(qBound<qint64>(0, chatInterval - since, chatInterval)));
        }
    }

    void discard()
    {
        m_due.stop();
        m_pending.clear();
        m_trimming = false;
    }

    void flush()
    {
        m_due.stop();
        if (!m_pending.isEmpty())
            insert(m_pending.size(), Deadline());
        if (m_trimming || overLimit())
            trim(lines(), Deadline());
    }

private:
    struct Pending {
        QString text;
        QTextCharFormat format;
    };

    // When a slice's time is up; one without a time works to the end.
    struct Deadline {
        QElapsedTimer started;
        qint64 ns = -1;
        static Deadline after(qint64 ns)
        {
            Deadline d;
            d.ns = ns;
            d.started.start();
            return d;
        }
        bool passed() const { return ns >= 0 && started.nsecsElapsed() >= ns; }
    };
    // Lines a step of a slice inserts or removes in one edit.
    static constexpr qsizetype insertStep = 32;
    static constexpr int trimStep = 256;

    void slice()
    {
        // The slice takes its time from the frame's budget it shares with the other sliced work (a
        // burst from the MCS server): together they never hold the window up for more than part of a
        // frame. A trim once begun goes on first: the view is never left holding more than the limit
        // and a batch for longer than it takes.
        app::FrameBudget& budget = app::frameBudget();
        const qint64 left = budget.leftNs();
        if (left <= 0) {
            m_due.start(budget.msToNextFrame());
            return;
        }
        const Deadline deadline = Deadline::after(left);
        if (m_trimming || overLimit())
            trim(lines(), deadline);
        else if (!m_pending.isEmpty())
            insert(m_pending.size(), deadline);
        budget.spend(deadline.started.nsecsElapsed());
        if (m_trimming || overLimit() || !m_pending.isEmpty())
            m_due.start(0);
    }

    // Inserts up to count waiting lines, in steps until the deadline has passed.
    void insert(qsizetype count, const Deadline& deadline)
    {
        count = qMin(count, m_pending.size());
        m_shown.start();
        RichTextBox* view = m_form->Text1;
        // The insertion has its own cursor at the end, so a selection of the user's is never recoloured.
        QTextCursor c(view->document());
        c.movePosition(QTextCursor::End);
        const qsizetype step = deadline.ns < 0 ? count : insertStep;
        qsizetype done = 0;
        while (done < count) {
            const qsizetype end = qMin(count, done + step);
            c.beginEditBlock();
            for (qsizetype i = done; i < end; ++i)
                c.insertText(m_pending[i].text, m_pending[i].format);
            c.endEditBlock();
            done = end;
            if (deadline.passed())
                break;
        }
        m_pending.remove(0, done);
        caretToEnd();
    }

    void caretToEnd()
    {
        QTextCursor c(m_form->Text1->document());
        c.movePosition(QTextCursor::End);
        m_form->Text1->setTextCursor(c);
    }

    int lines() const { return m_form->Text1->document()->blockCount() - 1; } // the text ends with a line end

    bool overLimit() const
    {
        const ViewLimit& limit = viewLimit();
        return lines() > limit.keep + limit.batch;
    }

    // The view keeps its newest lines (the chat log keeps them all): once it holds the limit and a
    // batch more, the oldest go down to the limit, so an append costs the same however long the
    // station runs. These are edits of their own after the insertion, whose restyle of web addresses
    // has looked at the new lines only; removing whole lines leaves nothing else to restyle.
    // Removes at most count of the oldest lines down to the limit, in steps until the deadline has passed.
    void trim(int count, const Deadline& deadline)
    {
        int remove = qMin(count, qMax(0, lines() - viewLimit().keep));
        if (remove > 0) {
            QTextDocument* doc = m_form->Text1->document();
            const int step = deadline.ns < 0 ? remove : trimStep;
            while (remove > 0) {
                // The selection is set by position: moving a cursor over the lines one by one would
                // look at the layout of every line it passes.
                QTextCursor c(doc);
                c.setPosition(doc->findBlockByNumber(qMin(step, remove)).position(), QTextCursor::KeepAnchor);
                c.removeSelectedText();
                remove -= qMin(step, remove);
                if (deadline.passed())
                    break;
            }
            caretToEnd();
        }
        m_trimming = lines() > viewLimit().keep;
    }

    Form1* m_form;
    QList<Pending> m_pending;
    QTimer m_due;
    QElapsedTimer m_shown; // when the view last took lines in
    bool m_trimming = false; // a trim has begun and the view still holds more than the limit
};

} // namespace

void ChatCaretToEnd()
{
    Form1& f = forms::get<Form1>();
    if (ChatQueue* queue = ChatQueue::of(f); queue && !queue->isEmpty())
        return; // the waiting lines leave the caret at the end when they go in
    RichTextBox* view = f.Text1;
    QTextCursor c = view->textCursor();
    c.movePosition(QTextCursor::End);
    view->setTextCursor(c);
}

namespace {

// The colour a writer's key names, as the insertion's format. The writers name their keys by text;
// the declared key is found once per name, its value resolved once per change of setup.ini, and
// the format made again only when the value changed.
QTextCharFormat colourFormat(const QString& colourKey)
{
    struct Colour {
        const SettingKey* key = nullptr;
        QString value;
        QTextCharFormat format;
        bool made = false;
    };
    static QHash<QString, Colour> known;
    auto it = known.find(colourKey);
    if (it == known.end())
        it = known.insert(colourKey, Colour{findSettingKey(colourKey), QString(), QTextCharFormat(), false});
    const QString value = it->key ? SettingOrDefault(*it->key) : SettingOrDefault(colourKey);
    if (!it->made || value != it->value) {
        QTextCharFormat format;
        format.setForeground(ColourFromNumber(vb::CLng(value))); // an unreadable value throws here, each time
        it->format = format;
        it->value = value;
        it->made = true;
    }
    return it->format;
}

} // namespace

void ChatAppend(const QString& text, const QString& colourKey)
{
    Form1& f = forms::get<Form1>();
    // The colour is read first: an unreadable one fails before anything changes.
    const QTextCharFormat format = colourFormat(colourKey);
    if (ChatQueue* queue = ChatQueue::of(f)) {
        queue->add(viewText(text), format);
        return;
    }
    QTextCursor c(f.Text1->document());
    c.movePosition(QTextCursor::End);
    c.insertText(viewText(text), format);
    f.Text1->setTextCursor(c);
}

void ChatFlush()
{
    if (Form1* f = forms::loaded<Form1>())
        if (ChatQueue* queue = ChatQueue::of(*f))
            queue->flush();
}

void setChatViewLimit(int keepLines, int trimBatch)
{
    viewLimit() = ViewLimit{qMax(1, keepLines), qMax(1, trimBatch)};
}

QString OneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i; // CR LF is one line break
            line += QLatin1Char(' ');
        } else {
            line += c;
        }
    }
    return line;
}

void cmdSend_Click()
{
    Form1& f = forms::get<Form1>();
    const QString typed = OneLine(f.txtSend->toPlainText());
    {
        // The entry goes to the end of the list; what the list shows stays as it was.
        const QSignalBlocker block(f.cmbReplay);
        const int shown = f.cmbReplay->currentIndex();
        f.cmbReplay->addItem(typed);
        f.cmbReplay->setCurrentIndex(shown);
    }
    try {
        if (!f.link->isOpen()) {
            forms::MsgBox(QStringLiteral("You are not connected, please Connect!"), forms::vbOKOnly);
            return;
        }
        const QString line = f.link->callsign() + QStringLiteral("> ") + typed;
        const QString colour = keys::TXcolour.key();
        if (SettingIs1(keys::txtime)) {
            const QString time = TimeText();
            ChatAppend(time + QLatin1Char(' ') + line + QStringLiteral("\r\n"), colour);
            WriteChatLog(time + QLatin1Char(' ') + line);
            ForwardToMcs(line);
        } else {
            ForwardToMcs(line);
            WriteChatLog(line);
            ChatAppend(line + QStringLiteral("\r\n"), colour);
        }
        f.link->sendRemembered(line + QLatin1Char('\r'));
        f.txtSend->clear();
        f.txtSend->setFocus();
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(e.description(), QStringLiteral("Send_Click"));
    }
}

void cmdClear_Click()
{
    if (forms::MsgBox(QStringLiteral("Clear Main Window?"), forms::vbQuestion | forms::vbOKCancel, QStringLiteral("Confirm..."))
        == forms::vbOK) {
        Form1& f = forms::get<Form1>();
        if (ChatQueue* queue = ChatQueue::of(f))
            queue->discard(); // the lines waiting to be shown go with the rest
        f.Text1->clear();
    }
}

void cmdFont_Click()
{
    Form1& f = forms::get<Form1>();
    const QFont initial = storedFont(f.Text1->font());
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, initial, &f);
    if (!ok)
        chosen = initial; // cancelled: the values put in are applied and stored again
    if (chosen.family().isEmpty())
        return;
    QFont font = f.Text1->font();
    font.setFamily(chosen.family());
    font.setBold(chosen.bold());
    font.setItalic(chosen.italic());
    if (chosen.pointSizeF() > 0)
        font.setPointSizeF(chosen.pointSizeF());
    f.Text1->setFont(font);
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    WriteSetting(keys::font, chosen.family());
    WriteSetting(keys::bold, flag(chosen.bold()));
    WriteSetting(keys::italic, flag(chosen.italic()));
    WriteSetting(keys::size, QString::number(chosen.pointSizeF()));
    ChatCaretToEnd();
}

namespace {

// Save Chat's offer: the day's chat in the user's documents folder (the home folder without one).
QString SuggestedChatFile(const QDate& day)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("Kestrune chat %1.txt").arg(day.toString(Qt::ISODate)));
}

QString WithTextSuffix(const QString& file)
{
    return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".txt") : file;
}

} // namespace

void mnuSaveChat_Click()
{
    Form1& f = forms::get<Form1>();
    // The dialog offers a name, and a name typed without an extension gets the filter's ".txt".
    QFileDialog dialog(&f, QStringLiteral("Select File ..."), QString(), QStringLiteral("Text (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(SuggestedChatFile(QDate::currentDate()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = WithTextSuffix(dialog.selectedFiles().constFirst());
    ChatFlush();
    QString text = f.Text1->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text += QStringLiteral("\r\n");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        forms::MsgBox(QStringLiteral("The chat could not be saved to %1: %2").arg(file, out.errorString()),
                      forms::vbCritical);
    }
}

void mnuClearRecall_Click()
{
    forms::get<Form1>().cmbReplay->clear();
}

void LoadHyperlink(Form1* form)
{
    try {
        form->Hyperlink1 = ax::CreateObject(QStringLiteral("Linkwell.Hyperlink"), form);
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(e.description(), QStringLiteral("Form_Load"));
        return;
    }
    form->Hyperlink1->setObjectName(QStringLiteral("Hyperlink1"));
    form->Hyperlink1->hide(); // it works on the chat view; its face is not shown
    // The handlers let no error escape into the event loop; one is logged when the error log is on.
    const auto guarded = [](const QString& where, const std::function<void()>& step) {
        try {
            step();
        } catch (const vb::VbError& e) {
            SaveLogIfEnabled(e.description(), where);
        }
    };
    QPointer<ax::AxControl> link = form->Hyperlink1;
    RichTextBox* view = form->Text1;
    QObject::connect(view, &RichTextBox::Change, form->Hyperlink1, [=] {
        guarded(QStringLiteral("Text1_Change"),
                [&] { ax::Call(link, QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(view)}); });
    });
    QObject::connect(view, &RichTextBox::MouseMove, form->Hyperlink1, [=](short, short, float x, float y) {
        guarded(QStringLiteral("Text1_MouseMove"), [&] {
            ax::Call(link, QStringLiteral("RichWordOver"),
                     {QVariant::fromValue<QObject*>(form), QVariant::fromValue<QObject*>(view), x, y});
        });
    });
    QObject::connect(view, &RichTextBox::Click, form->Hyperlink1, [=] {
        forms::StopFlash(form);
        guarded(QStringLiteral("Text1_Click"), [&] { ax::Call(link, QStringLiteral("URLLaunch")); });
    });
}

void bindChatWindow(Form1* form)
{
    new FramePacer(form);
    form->Text1->setVerticalScrollBar(new forms::QuietScrollBar(Qt::Vertical));
    new ChatQueue(form);
    // Lines come at the end and the oldest go at the top: each paragraph is laid out on its own, so
    // neither lays out the lines in between again.
    forms::ParagraphStackLayout::install(form->Text1->document());
    // The view is only appended to: no undo history (it would hold every line ever shown), and the
    // restyle of web addresses after an append leaves the view where it is (ChatAppend puts the caret
    // at the end right after).
    form->Text1->setUndoRedoEnabled(false);
    form->Text1->setQuietBatches(true);
    auto* sendBox = new SendKeyFilter(form);
    form->txtSend->installEventFilter(sendBox);
    form->txtSend->viewport()->installEventFilter(sendBox);
    QObject::connect(form->cmdSend, &QPushButton::clicked, form, [] { cmdSend_Click(); });
    QObject::connect(form->cmdClear, &QPushButton::clicked, form, [] { cmdClear_Click(); });
    QObject::connect(form->cmdFont, &QPushButton::clicked, form, [] { cmdFont_Click(); });
    QObject::connect(form->mnuSaveChat, &QAction::triggered, form, [] { mnuSaveChat_Click(); });
    QObject::connect(form->mnuClearRecall, &QAction::triggered, form, [] { mnuClearRecall_Click(); });
    // Choosing an entry, or any other change of the list's text, copies it into the send box.
    Form1* f = form;
    QObject::connect(form->cmbReplay, &QComboBox::currentTextChanged, form,
                     [f](const QString& text) { f->txtSend->setPlainText(text); });
    // A pick puts the user back in the send box, at the end of the line, to send or change it.
    QObject::connect(form->cmbReplay, &QComboBox::activated, form, [f](int index) {
        f->txtSend->setPlainText(f->cmbReplay->itemText(index));
        f->txtSend->moveCursor(QTextCursor::End);
        f->txtSend->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace core
