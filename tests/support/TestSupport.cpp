#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include "app/Wiring.h"
#include "core/RadioLink.h"
#include "forms/Forms.h"

namespace testsupport {

TempProgramFolder::TempProgramFolder()
{
    app::WireServices(); // as the start procedure does
}

TempProgramFolder::~TempProgramFolder()
{
    unloadAllForms();
}

MsgBoxRecorder::MsgBoxRecorder(int answer)
    : defaultAnswer(answer)
{
    forms::setMsgBoxHandler([this](const forms::MsgBoxCall& call) {
        calls.append(call);
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    });
}

MsgBoxRecorder::~MsgBoxRecorder()
{
    forms::setMsgBoxHandler({});
}

QStringList MsgBoxRecorder::prompts() const
{
    QStringList p;
    for (const auto& c : calls)
        p << c.prompt;
    return p;
}

void unloadAllForms()
{
    forms::UnloadAll();
    core::resetRadio();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Unloading the main window shut the program down; the next test starts it anew.
    forms::resetShutdown();
}

} // namespace testsupport
