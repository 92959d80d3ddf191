// The hyperlink control's restyle on every change of the chat view: the cost of one more chat line
// (append as the chat view does, then URLFormat through the late-bound control) with 1,000 lines in
// the view and with 10,000 (the chat view's cap: after 100,000 received lines it holds the newest
// 10,000), the cost of a whole restyle for comparison, and the trim of the oldest 1,000 lines at the
// cap with the restyle that follows it.
// Usage: bench_hyperlink [appends]   (default 300); run from the program folder (needs registry.ini).
#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>

#include <cstdio>
#include <memory>

#include "Ax.h"
#include "forms/RichTextBox.h"
#include "program/App.h"

namespace {

QString chatLine(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("12:%1 G4ABC> see http://www.example.org/page%1, it has the pictures\r\n").arg(i % 60);
    case 1:
        return QStringLiteral("12:%1 DL1XYZ> thanks, 73 de DL1XYZ, QSL via www.qrz.com/db\r\n").arg(i % 60);
    default:
        return QStringLiteral("12:%1 PA3ABC> nothing to link in this line, just chat number %2\r\n").arg(i % 60).arg(i);
    }
}

// One line as the chat view's writers add it: caret to the end, colour, insert, caret to the end;
// the change makes the control restyle.
void appendLine(RichTextBox& view, ax::AxControl* hyperlink, const QString& line)
{
    view.moveCursor(QTextCursor::End);
    view.setSelColor(0x008000);
    view.textCursor().insertText(line);
    ax::Call(hyperlink, QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(&view)});
    view.moveCursor(QTextCursor::End);
}

struct Figures {
    double perLineMs;
    double wholeMs;
    double trimMs;
};

Figures measure(int lines, int appends)
{
    QWidget window;
    window.resize(800, 600);
    auto* view = new RichTextBox(&window);
    view->setGeometry(0, 0, 800, 600);
    view->setReadOnly(true);
    window.show();
    std::unique_ptr<ax::AxControl> hyperlink(ax::CreateObject(QStringLiteral("Linkwell.Hyperlink")));

    QString text;
    for (int i = 0; i < lines; ++i)
        text += chatLine(i);
    view->setPlainText(text);
    QApplication::processEvents();

    QElapsedTimer t;
    t.start();
    ax::Call(hyperlink.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(view)});
    const double whole = t.nsecsElapsed() / 1e6;

    // Steady state: the view laid out again after the whole restyle, and a few lines in.
    view->moveCursor(QTextCursor::End);
    for (int i = 0; i < 20; ++i)
        appendLine(*view, hyperlink.get(), chatLine(lines + i));
    QApplication::processEvents();

    t.restart();
    for (int i = 0; i < appends; ++i) {
        appendLine(*view, hyperlink.get(), chatLine(lines + i));
        if (i % 20 == 0)
            QApplication::processEvents(); // let the view paint now and then, as the program does
    }
    const double perLine = t.nsecsElapsed() / 1e6 / appends;

    // The trim as the chat view makes it: back to `lines` lines with 1,000 more, then the oldest
    // 1,000 removed in one edit and the restyle that change sets off.
    while (view->document()->blockCount() - 1 < lines + 1000)
        appendLine(*view, hyperlink.get(), chatLine(view->document()->blockCount()));
    QApplication::processEvents();
    t.restart();
    QTextCursor c(view->document());
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 1000);
    c.removeSelectedText();
    ax::Call(hyperlink.get(), QStringLiteral("URLFormat"), {QVariant::fromValue<QObject*>(view)});
    const double trim = t.nsecsElapsed() / 1e6;
    return {perLine, whole, trim};
}

} // namespace

int main(int argc, char** argv)
{
    app::tuneAllocator(); // as the program does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int appends = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    const Figures small = measure(1000, appends);
    const Figures large = measure(10000, appends);
    std::printf("hyperlink restyle, one more chat line (append + URLFormat), mean of %d:\n", appends);
    std::printf("  1,000 lines in the view:   %8.3f ms per line\n", small.perLineMs);
    std::printf("  10,000 lines in the view (the chat view's cap; it holds these after 100,000 received): %8.3f ms per line\n",
                large.perLineMs);
    std::printf("  ratio 10,000 / 1,000:      %8.2f (must stay at or below 2)\n", large.perLineMs / small.perLineMs);
    std::printf("whole restyle: %.1f ms for 1,000 lines, %.1f ms for 10,000 lines\n", small.wholeMs, large.wholeMs);
    std::printf("trim of the oldest 1,000 lines with its restyle: %.1f ms at 2,000 lines, %.1f ms at 11,000 lines\n",
                small.trimMs, large.trimMs);
    return 0;
}
