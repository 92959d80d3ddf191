// Receive path figures: chat lines dispatched per second through HandleInput (time stamps, chat log
// and sound on), the cost of one ChatAppend after 1,000 and after 100,000 lines (the view keeping its
// cap), and the view's trim on its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <cstdio>

#include "BenchSupport.h"
#include "TestSupport.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "forms/RichTextBox.h"
#include "ini/INI.h"
#include "program/App.h"

using namespace core;

namespace {

void fillView(RichTextBox* view, int lines)
{
    view->clear();
    QString text;
    text.reserve(lines * 40);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("12:00:00 Q1XYZ> line number %1 of the chat\n").arg(i);
    QTextCursor c(view->document());
    c.insertText(text);
}

int viewLines(RichTextBox* view)
{
    return view->document()->blockCount() - 1; // the text ends with a line end
}

// Mean milliseconds of one ChatAppend taken into the view (ChatFlush) after `received` lines have
// passed through the view, which keeps its cap: past 11,000 lines it holds the newest 10,000. No
// timed append reaches the cap, so none carries a trim (that is measured on its own below).
double appendCost(RichTextBox* view, int received, int& held)
{
    ChatFlush(); // lines still waiting from before go in first, and out with the rest
    fillView(view, received);
    ChatFlush(); // the view trims to its cap, as it does while the lines come in
    QApplication::processEvents();
    held = viewLines(view);
    const int rounds = 200;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        ChatAppend(QStringLiteral("12:00:01 Q1XYZ> one more line\r\n"), QStringLiteral("RXcolour"));
        ChatFlush();
        QApplication::processEvents();
    }
    return t.nsecsElapsed() / 1e6 / rounds;
}

// The view's trim: with the cap and one line more in the view, the next line makes the view drop its
// oldest lines down to the cap, in slices between which the window paints. Prints the longest time
// the event loop was held up meanwhile and the whole trim's time, then the same trim in one edit.
void trimCost(RichTextBox* view)
{
    const int keep = 10000, batch = 1000;
    fillView(view, keep + batch);
    QApplication::processEvents();
    double longest = 0;
    double longestCpu = 0;
    QElapsedTimer t;
    {
        testsupport::LoopWatch loop(1);
        t.start();
        ChatAppend(QStringLiteral("12:00:01 Q1XYZ> the line that starts the trim\r\n"), QStringLiteral("RXcolour"));
        while (viewLines(view) > keep && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = loop.longestBlockMs();
        longestCpu = loop.longestBlockCpuMs();
    }
    const double sliced = bench::ms(t);
    const int heldSliced = viewLines(view);
    fillView(view, keep + batch);
    QApplication::processEvents();
    t.restart();
    ChatAppend(QStringLiteral("12:00:01 Q1XYZ> the line that starts the trim\r\n"), QStringLiteral("RXcolour"));
    ChatFlush();
    const double whole = bench::ms(t);
    std::printf("chat view trim, %d lines down to %d (%d held after): through the event loop %.1f ms in all, longest "
                "event-loop block %.1f ms, of which the main thread ran %.1f ms (goal < 16 ms); by ChatFlush %.1f ms\n",
                keep + batch + 1, keep, heldSliced, sliced, longest, longestCpu, whole);
}

} // namespace

int main(int argc, char** argv)
{
    app::tuneAllocator(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::TempProgramFolder folder;
    folder.copyResource(QStringLiteral("sound1.wav"));
    folder.write(QStringLiteral("setup.ini"),
                 "[Default]\r\ncallsign=Q0ABC\r\nrxtime=1\r\nlogenable=1\r\nPlayNewMessage=1\r\nlogpath="
                     + folder.file(QStringLiteral("chat.log")).toUtf8() + "\r\n");
    Form1& f = forms::get<Form1>();
    f.Show(false);
    QApplication::processEvents();

    // Every shown line also passes the heard list, which stores a row per line; the second figure
    // leaves that store out to show the dispatcher and the chat view alone.
    const auto run = [](const char* what, int lines, const char* station) {
        RXBuffer().clear();
        const quint64 parses = ini::parseCount();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < lines; ++i)
            HandleInput(QStringLiteral("%1> received chat line number %2\r").arg(QLatin1String(station)).arg(i));
        const double seconds = t.nsecsElapsed() / 1e9;
        std::printf("HandleInput, %s: %d chat lines in %.3f s = %.0f lines per second (target >= 5000)\n", what,
                    lines, seconds, lines / seconds);
        std::printf("  setup.ini parsed %.2f times per line\n", double(ini::parseCount() - parses) / lines);
    };
    run("every handler real", 1000, "Q1XYZ");
    // A first word longer than a callsign is no station: the heard list stores nothing.
    run("heard-list store left out", 5000, "Q1XYZ/LONG");

    int heldSmall = 0, heldLarge = 0;
    const double small = appendCost(f.Text1, 1000, heldSmall);
    const double large = appendCost(f.Text1, 100000, heldLarge);
    std::printf("ChatAppend taken into the view: %.3f ms after 1,000 lines (%d held), %.3f ms after 100,000 lines (the "
                "view's cap in place, %d held), ratio %.2f (target within 2x, < 10 ms)\n",
                small, heldSmall, large, heldLarge, large / small);
    trimCost(f.Text1);

    // A huge received line without blanks: the view breaks it into pieces it can lay out. It took
    // minutes while the layout scanned the rest of the word for every line.
    f.Text1->clear();
    const QString huge = QStringLiteral("Q1XYZ> ") + QString(1 << 20, QLatin1Char('x'));
    QElapsedTimer t;
    t.start();
    ChatAppend(huge + QStringLiteral("\r\n"), QStringLiteral("RXcolour"));
    f.Text1->viewport()->repaint();
    QApplication::processEvents();
    std::printf("ChatAppend of a 1 MiB line without blanks, painted: %.0f ms (target < 2000 ms)\n", bench::ms(t));
    return 0;
}
