#pragma once
// Windows with one global instance each, reached by name. The first touch of a window creates and
// loads it hidden (its Form_Load runs); only Show() shows it; Unload() destroys it and the next
// touch creates it anew.
//
//   class frmBeacon : public forms::Form { ... static constexpr const char* FormName = "frmBeacon"; };
//   KESTRUNE_REGISTER_FORM(frmBeacon)          // in frmBeacon.cpp: reachable by name
//   forms::get<frmBeacon>().txtBeacon->...     // creates and loads it when not loaded
//   forms::loaded<frmBeacon>()                 // the instance or nullptr, never creates
//
// Once the program's shutdown has begun no window loads again: get<T>() then gives an inert stand-in
// (built, never loaded, never shown, not among the loaded windows), byName() gives nothing and Show()
// does nothing, so whatever still runs (an exchange that ends, a timer) cannot bring a window back.
#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
#include <functional>
#include <optional>

namespace forms {

class Form : public QWidget {
    Q_OBJECT
    // The window's mouse pointer, as controls set it late by name: MousePointer 0 is each widget's
    // own pointer, 99 the MouseIcon, others the standard shapes (1 arrow, 3 I-beam, 11 hourglass...).
    // A pointer other than 0 shows over the whole window, its child widgets included.
    Q_PROPERTY(QCursor MouseIcon READ MouseIcon WRITE setMouseIcon)
    Q_PROPERTY(short MousePointer READ MousePointer WRITE setMousePointer)
public:
    explicit Form(const QString& name, QWidget* parent = nullptr);
    ~Form() override;

    const QString& formName() const { return m_name; }

    // Event handlers a window overrides.
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Resize() {}
    // Return false to keep the window (the close request is cancelled).
    virtual bool Form_QueryUnload() { return true; }
    virtual void Form_Unload() {}

    // Shows the window; a modal show blocks (with a running event loop) until it is hidden or unloaded.
    void Show(bool modal = false);
    void Hide();
    bool isShowingModal() const { return m_modalLoop != nullptr; }

    QCursor MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QCursor& icon);
    short MousePointer() const { return m_mousePointer; }
    void setMousePointer(short pointer);

    // Escape closes a window shown modal, and a dialog-like window that turns this on, as its frame's
    // close button does. Working windows (a running beacon, a live bridge) stay open. The key is taken
    // as it reaches the window, whether or not the window system has activated the window yet (a
    // window-wide shortcut fires only in the active window), so windows use this, not a shortcut.
    void setEscapeCloses(bool on) { m_escapeCloses = on; }

signals:
    void hiddenOrUnloaded();

protected:
    // What Escape does where it closes the window: by default what the frame's close button does. A
    // window whose own Close or Cancel does something else (hides it and keeps what was typed, or asks
    // before a typed draft is thrown away) does that here, so Escape never loses more than Close.
    virtual void escapePressed();
    // The question to ask before closing throws away text the user typed and never sent; empty when
    // nothing would be lost. Closing by the frame's button or by Escape asks it, and only Yes closes.
    virtual QString unsentQuestion() const { return QString(); }

    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;
    // Centres the window on the window it was opened from (the active window when Show() was
    // called) while that one is shown, else on its screen. For a window's showEvent.
    void centreOnOpener();

private:
    QString m_name;
    QPointer<QWidget> m_opener; // the active window when Show() was last called
    QEventLoop* m_modalLoop = nullptr;
    bool m_unloading = false;
    bool m_queryingUnload = false;
    QCursor m_mouseIcon;
    short m_mousePointer = 0;
    bool m_escapeCloses = false;
    QList<QPair<QPointer<QWidget>, std::optional<QCursor>>> m_ownPointers; // restored by MousePointer 0
    void applyMousePointer();
    friend void Unload(Form* f);
};

// Tells when a window has been loaded (its Form_Load ran) and when it is unloaded (its Form_Unload
// ran), so that the wiring can run a service's work for as long as a window is loaded.
class Lifecycle : public QObject {
    Q_OBJECT
signals:
    void loaded(forms::Form* form);
    void unloaded(forms::Form* form);
};
Lifecycle& lifecycle();

using Factory = std::function<Form*()>;

// Registration by name (KESTRUNE_REGISTER_FORM does this at start-up).
bool registerForm(const QString& name, Factory factory);

// The loaded instance of a window by name, creating and loading it when needed.
// Returns nullptr when no window of that name is registered.
Form* byName(const QString& name);
Form* loadedByName(const QString& name);
bool isRegistered(const QString& name);
// The names of every registered window, sorted.
QStringList registeredNames();

// Unloads a window: Form_QueryUnload (a false answer keeps it), Form_Unload, then destroy.
// Returns false when the window refused.
bool Unload(const QString& name);
void Unload(Form* f);
// Unloads every loaded window (the main window's shutdown).
void UnloadAll();

// The program's shutdown: whether it has begun; beginning it (once) runs the handlers given to
// onShutdown, where services stop their work.
bool shuttingDown();
void beginShutdown();
void onShutdown(std::function<void()> handler);
// Ends the shutdown for a new start of the program in the same process (tests): the stand-ins go first.
void resetShutdown();
// Called when the last loaded window has been unloaded (the program ends then).
void setOnAllUnloaded(std::function<void()> handler);
QStringList loadedNames();

namespace detail {
Form* find(const QString& name);
void add(Form* f);
void remove(Form* f);
void load(Form* f);
Form* standIn(const QString& name, const std::function<Form*()>& make);
} // namespace detail

template <class T> T* loaded()
{
    return static_cast<T*>(detail::find(QString::fromLatin1(T::FormName)));
}

template <class T> T& get()
{
    if (T* f = loaded<T>())
        return *f;
    if (shuttingDown())
        return *static_cast<T*>(detail::standIn(QString::fromLatin1(T::FormName), [] { return new T(); }));
    T* f = new T();
    detail::add(f);
    detail::load(f);
    return *f;
}

template <class T> void unload()
{
    if (T* f = loaded<T>())
        Unload(f);
}

// Gives a control the object name the rest of the program looks it up by, and returns it.
template <class W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Chains the keyboard focus through the widgets in the order given (the order a window reads in).
void setTabOrder(std::initializer_list<QWidget*> widgets);

// A password box: every character shows as "*".
void setPasswordBox(QLineEdit* box);

// Gives the focus to `to` when `from` holds its window's focus: called before `from` is disabled, so
// the focus goes to the control that takes over (Start hands it to Stop) rather than to whatever
// follows in the window's chain.
void handFocus(QWidget* from, QWidget* to);

// A box (QLineEdit, QPlainTextEdit) shown for reading while on: read-only, its text in the normal
// colour on the window's background, so it looks neither editable nor greyed out (a disabled box's
// grey text is hard to read). Off makes it an ordinary box again.
void setReadOnlyLook(QWidget* box, bool on);

// Gives a top-level window `size`, but never more than the free area of the screen it opens on, less
// its title bar and border: at a large display scale a window made for a big screen still fits whole.
void resizeWithinScreen(QWidget* window, QSize size);

// Draws a frame's 1-pixel border inside its rectangle in place of the style's frame: the style
// centres its lines on the widget's edge, so at a fractional display scale (1.5) the top and left lines
// fall half outside and are lost.
void drawFrameInside(QFrame* frame);

// An activity log: a read-only box that only grows at its end until it is cleared. It keeps no undo
// history (which would hold a record of every line appended for as long as the window lives).
void makeLog(QPlainTextEdit* box);
// Appends `text` at the end of a log and scrolls to it.
void appendToLog(QPlainTextEdit* box, const QString& text);

// Lets the event loop run (waiting loops of the windows call this).
void DoEvents();

} // namespace forms

#define KESTRUNE_REGISTER_FORM(Class)                                                               \
    namespace {                                                                                     \
    const bool Class##_registered = forms::registerForm(QString::fromLatin1(Class::FormName), [] {  \
        return static_cast<forms::Form*>(&forms::get<Class>());                                     \
    });                                                                                             \
    }
