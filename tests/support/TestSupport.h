#pragma once
// Shared test fixtures of the tests with windows: the program folder, a message-box recorder.
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "BaseSupport.h"
#include "forms/MsgBox.h"

namespace testsupport {

// The program folder of a test with windows: every window is unloaded before the folder goes.
class TempProgramFolder : public ProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder() override;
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
