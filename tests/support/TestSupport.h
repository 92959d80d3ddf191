#pragma once
// Shared test fixtures of the tests with windows: the program folder, a message-box recorder.
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "BaseSupport.h"
#include "forms/MsgBox.h"

namespace services {
class Services;
}

namespace testsupport {

// The program folder of a test with windows, with fresh services of its own wired to the windows as
// the start procedure wires them: every window is unloaded, then the services go, before the folder.
class TempProgramFolder : public ProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder() override;

private:
    std::unique_ptr<services::Services> m_services;
};

// Answers every message box and records it.
class MsgBoxRecorder {
public:
    explicit MsgBoxRecorder(int answer = forms::vbOK);
    ~MsgBoxRecorder();
    QList<forms::MsgBoxCall> calls;
    QList<int> answers; // answered in turn; the default answer when empty
    int defaultAnswer;
    QStringList prompts() const;
};

// Unloads every window (between tests); the program may start again afterwards.
void unloadAllForms();

} // namespace testsupport
