/*
 * Maps window names to factories, keeps the list of loaded windows and takes each window through
 * load, show and unload. byName returns the loaded window or calls its factory; detail::add lists
 * a window and detail::load runs its Form_Load. Closing by the frame or Escape passes through
 * closeEvent into Unload, which may be refused, and otherwise unlists, hides and later deletes the
 * window. Once the shutdown has begun, Show does nothing and byName calls no factory. The
 * remaining functions adjust single controls and share none of this state.
 */
#include "Forms.h"
#include "MsgBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QMap>

#include "program/Lifetime.h"

namespace forms {

namespace {
// A static inside the function is built on first use, so registerForm also works while other
// static objects are still being initialised.
QHash<QString, Factory>& factories()
{
    static QHash<QString, Factory> f;
    return f;
}
// Loaded windows in load order.
QList<QPointer<Form>>& instances()
{
    // QPointer entries turn null when a window is destroyed, so readers of the list test each one.
    static QList<QPointer<Form>> list;
    return list;
}
std::function<void()>& onAllUnloaded()
{
    static std::function<void()> h;
    return h;
}
// The stand-ins handed out after the shutdown began, by window name.
QHash<QString, QPointer<Form>>& standIns()
{
    static QHash<QString, QPointer<Form>> map;
    return map;
}
} // namespace

namespace {
// Alt with a letter that is no window's mnemonic does not type the letter into a text box.
class AltLetterFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        // Shift and the keypad flag are masked out, so Alt+Shift+X counts as Alt+X and is
        // swallowed. Ctrl+Alt+X leaves two modifiers, differs from plain Alt and passes, which
        // keeps characters typed that way.
        const Qt::KeyboardModifiers m = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (m != Qt::AltModifier || k->text().isEmpty() || !k->text().at(0).isPrint())
            return false;
        return qobject_cast<QLineEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QTextEdit*>(o);
    }
};
} // namespace

Form::Form(const QString& name, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_name(name)
{
    setObjectName(name);
    // Unload does the deleting; a close that also deleted the window would compete with it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    static AltLetterFilter* altFilter = nullptr;
    if (!altFilter) {
        // One filter serves the whole application. It is made with the first window, because qApp
        // must exist by then, and qApp owns it.
        altFilter = new AltLetterFilter(qApp);
        qApp->installEventFilter(altFilter);
    }
}

Form::~Form()
{
    // Covers a window deleted without Unload. A modal Show still waiting on it is then released.
    detail::remove(this);
    if (m_modalLoop)
        m_modalLoop->quit();
}

void Form::Show(bool modal)
{
    if (app::shuttingDown())
        return;
    // A window that is already active keeps its earlier opener and does not become its own.
    if (QWidget* active = QApplication::activeWindow(); active != this)
        m_opener = active;
    if (!modal) {
        show();
        raise();
        // A window that traffic opens (Qt::WA_ShowWithoutActivating) leaves the keyboard where it is.
        if (!testAttribute(Qt::WA_ShowWithoutActivating))
            activateWindow();
        return;
    }
    if (m_modalLoop) // already shown modally
        return;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    m_modalLoop = &loop;
    // The window can be deleted while the loop runs, so members are touched afterwards only
    // through this pointer. m_modalLoop must be reset, as the loop it points to lives on this
    // stack frame.
    QPointer<Form> self(this);
    connect(this, &Form::hiddenOrUnloaded, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
    if (self) {
        self->m_modalLoop = nullptr;
        self->setWindowModality(Qt::NonModal);
    }
}

void Form::centreOnOpener()
{
    QRect area;
    if (m_opener && m_opener->isVisible())
        area = m_opener->frameGeometry();
    else if (const QScreen* s = screen())
        area = s->availableGeometry();
    if (area.isNull())
        return;
    // The frame is centred, title bar included; before the first show its size may still lack the
    // border.
    QRect r = frameGeometry();
    r.moveCenter(area.center());
    move(r.topLeft());
}

void Form::Hide()
{
    hide();
}

void Form::closeEvent(QCloseEvent* e)
{
    // Unload is already under way and has asked its questions, so the close is simply let through.
    if (m_unloading) {
        e->accept();
        return;
    }
    // Closing the window by its frame unloads it, unless the window refuses, or the user keeps a text
    // that was never sent.
    e->ignore();
    const QString question = unsentQuestion();
    // Escape or closing the question's box answers No.
    if (isVisible() && !question.isEmpty() && MsgBox(question, vbYesNo | vbQuestion, windowTitle()) != vbYes)
        return;
    Unload(this);
}

void Form::escapePressed()
{
    close();
}

void Form::keyPressEvent(QKeyEvent* e)
{
    if ((m_escapeCloses || isShowingModal()) && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        escapePressed();
        return;
    }
    // Return in a field that does not take it presses the window's default button.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier)) {
        // The search also finds buttons in child windows, hence the test that the button's window
        // is this one. Only the first match is pressed.
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible() && b->isEnabled() && b->window() == this) {
                e->accept();
                b->animateClick();
                return;
            }
    }
    QWidget::keyPressEvent(e);
}

void Form::showEvent(QShowEvent* e)
{
    // Return presses the focused button, as Space does.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(true);
    QWidget::showEvent(e);
}

void Form::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // This ends the loop of a modal Show, so hiding a modal window is enough to return to its
    // caller.
    emit hiddenOrUnloaded();
}

bool Form::event(QEvent* e)
{
    // The base class handles the event first, so the hooks see its result. Resizes before the
    // window is visible do not reach Form_Resize.
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    else if (e->type() == QEvent::Resize && isVisible())
        Form_Resize();
    return r;
}

Lifecycle& lifecycle()
{
    static Lifecycle l;
    return l;
}

bool registerForm(const QString& name, Factory factory)
{
    factories().insert(name, std::move(factory));
    return true;
}

bool isRegistered(const QString& name)
{
    return factories().contains(name);
}

QStringList registeredNames()
{
    QStringList names = factories().keys();
    names.sort();
    return names;
}

Form* byName(const QString& name)
{
    // A loaded window is returned even during shutdown; only making a new one is refused.
    if (Form* f = detail::find(name))
        return f;
    if (app::shuttingDown())
        return nullptr;
    const auto it = factories().constFind(name);
    if (it == factories().constEnd())
        return nullptr;
    return (*it)();
}

Form* loadedByName(const QString& name)
{
    return detail::find(name);
}

bool Unload(const QString& name)
{
    Form* f = detail::find(name);
    if (!f)
        return true;
    Unload(f);
    // False means that a window of this name is still loaded, for example because Form_QueryUnload
    // refused.
    return detail::find(name) == nullptr;
}

void Unload(Form* f)
{
    // A window already asking or unloading is not unloaded again from inside that step.
    if (!f || f->m_unloading || f->m_queryingUnload)
        return;
    // Form_QueryUnload may open a message box, whose event loop can deliver another close; the
    // flag turns that one away.
    f->m_queryingUnload = true;
    const bool ok = f->Form_QueryUnload();
    f->m_queryingUnload = false;
    if (!ok || f->m_unloading)
        return;
    f->m_unloading = true;
    f->Form_Unload();
    // Unlisted before the signals go out, so a handler that asks for this name does not get the
    // dying window.
    detail::remove(f);
    emit lifecycle().unloaded(f);
    f->hide();
    // A window that was never visible gets no hide event, so the signal is also sent here. After a
    // visible one it comes twice, which does no harm to a loop that has quit.
    emit f->hiddenOrUnloaded();
    // Deletion waits for the event loop, since the call may come from one of the window's own
    // handlers or buttons.
    f->deleteLater();
    if (instances().isEmpty() && onAllUnloaded())
        onAllUnloaded()();
}

void setOnAllUnloaded(std::function<void()> handler)
{
    onAllUnloaded() = std::move(handler);
}

void UnloadAll()
{
    // Works on a copy, because Unload shortens the list. The last loaded goes first; a window that
    // refuses stays, and one deleted along the way reads as null.
    const QList<QPointer<Form>> all = instances();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (*it)
            Unload(it->data());
}

bool shuttingDown()
{
    return app::shuttingDown();
}

void beginShutdown()
{
    app::beginShutdown();
}

void onShutdown(std::function<void()> handler)
{
    app::onShutdown(std::move(handler));
}

void resetShutdown()
{
    for (const QPointer<Form>& f : std::exchange(standIns(), {}))
        delete f.data();
    app::resetShutdown();
}

QStringList loadedNames()
{
    QStringList names;
    for (const auto& p : instances())
        if (p)
            names << p->formName();
    return names;
}

namespace detail {

Form* find(const QString& name)
{
    for (const auto& p : instances())
        if (p && p->formName() == name)
            return p.data();
    return nullptr;
}

void add(Form* f)
{
    instances().append(f);
}

void remove(Form* f)
{
    // Null entries go too, so that Unload's test for an empty list is not held up by windows
    // already destroyed.
    instances().removeIf([f](const QPointer<Form>& p) { return p.isNull() || p.data() == f; });
}

void load(Form* f)
{
    // Form_Load finishes before the signal, so listeners see a filled window.
    f->Form_Load();
    emit lifecycle().loaded(f);
}

Form* standIn(const QString& name, const std::function<Form*()>& make)
{
    QPointer<Form>& f = standIns()[name];
    // Made once per name and then reused; made again only if it has been deleted.
    if (!f)
        f = make();
    return f.data();
}

} // namespace detail

void DoEvents()
{
    // Handlers run inside this call and may unload windows, so callers should not rely on a plain
    // window pointer across it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void setPasswordBox(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

void handFocus(QWidget* from, QWidget* to)
{
    // focusWidget is the window's own record, so the focus is handed over even while the window is
    // inactive.
    if (from->window()->focusWidget() == from)
        to->setFocus();
}

void setReadOnlyLook(QWidget* box, bool on)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->setReadOnly(on);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        text->setReadOnly(on);
    // Colours come from the application's palette for this kind of widget, so switching off
    // restores the normal base whatever was set before.
    const QPalette normal = QApplication::palette(box);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, normal.color(on ? QPalette::Window : QPalette::Base));
    box->setPalette(p);
}

void resizeWithinScreen(QWidget* window, QSize size)
{
    const QScreen* screen = window->screen();
    if (!screen) {
        window->resize(size);
        return;
    }
    // The border the window manager draws: as measured once the window has been shown, else the
    // style's title bar height and a few pixels each side.
    QSize border = window->frameGeometry().size() - window->geometry().size();
    if (border.isEmpty()) {
        const int edge = 4;
        // With a title bar of 24 the border is 8 by 32, so on an available area of 1366 by 768 the
        // window gets at most 1358 by 736.
        border = QSize(2 * edge, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * edge);
    }
    window->resize(size.boundedTo(screen->availableGeometry().size() - border));
}

void drawFrameInside(QFrame* frame)
{
    frame->setFrameShape(QFrame::NoFrame);
    // Selected by a property so that the rule reaches this frame only, not the widgets inside it.
    frame->setProperty("frameInside", true);
    frame->setStyleSheet(QStringLiteral("[frameInside=\"true\"] { border: 1px solid palette(mid); }"));
}

void makeLog(QPlainTextEdit* box)
{
    box->setReadOnly(true);
    // Without this each appended text would also be kept in the undo history.
    box->setUndoRedoEnabled(false);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void appendToLog(QPlainTextEdit* box, const QString& text)
{
    // A separate cursor writes, so text the user has selected is not replaced. No line break is
    // added, and the view jumps to the end even if the user had scrolled up.
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

void setTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        // Links neighbours in pairs: A, B, C gives A to B, then B to C. A single widget changes
        // nothing.
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace forms
