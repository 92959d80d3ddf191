// Renders each registered window on a station with a radio, as the operator sees it when it opens, into PNG
// files: a look at every window's layout without clicking through the program.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

#include "StationFixture.h"
#include "forms/FrameStyle.h"

int main(int argc, char** argv)
{
    // The tracker's web view: contexts shared before the application exists, and no sandbox, as
    // the tests run it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    forms::keepFramesWhole(); // as the program does
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: snapshots <folder>\n";
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << '\n';
        return 1;
    }

    Station::Setup setup;
    setup.settings = "MCSTracker=1\r\n";
    Station s(setup);
    // The files the windows show from the program folder (the main window's logo is read before
    // they can be copied, so it stays empty here).
    for (const char* file : {"donate.rtf", "gps.html"})
        s.folder.copyResource(QLatin1String(file));
    s.f->resize(800, 600);
    s.f->Show();
    QApplication::processEvents();
    int failed = 0;
    auto save = [&](QWidget* w, const QString& name) {
        const QString file = out.filePath(name + QStringLiteral(".png"));
        if (!w->grab().save(file)) {
            err << "cannot write " << file << '\n';
            ++failed;
        }
    };
    save(s.f, QStringLiteral("Form1"));

    for (const QString& name : forms::registeredNames()) {
        if (name == QLatin1String(core::Form1::FormName))
            continue;
        forms::Form* f = forms::byName(name);
        if (!f) {
            err << "no window " << name << '\n';
            ++failed;
            continue;
        }
        f->Show(); // modeless even where the program shows it modal: the picture is the same
        QApplication::processEvents();
        save(f, name);
        forms::Unload(name);
        QApplication::processEvents();
    }
    if (!s.boxes.calls.isEmpty())
        err << "message boxes on the way: " << s.boxes.prompts().join(QStringLiteral(" | ")) << '\n';
    testsupport::unloadAllForms();
    return failed ? 1 : 0;
}
