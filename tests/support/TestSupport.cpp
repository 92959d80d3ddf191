#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include "app/Wiring.h"
#include "forms/Forms.h"
#include "services/Services.h"

namespace testsupport {

TempProgramFolder::TempProgramFolder()
    : m_services(std::make_unique<services::Services>())
{
    app::WireServices(*m_services); // as the start procedure does
}

TempProgramFolder::~TempProgramFolder()
{
    unloadAllForms();
    m_services.reset();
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Unloading the main window shut the program down; the next test starts it anew.
    forms::resetShutdown();
}

} // namespace testsupport
