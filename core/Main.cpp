#include "Main.h"

#include <QCoreApplication>

#include "forms/Forms.h"
#include "frmSplash1.h"

bool InitControls()
{
    // The widget classes need no registration here; the step stays so start-up keeps its order.
    return true;
}

void Main()
{
    InitControls();
    forms::setOnAllUnloaded([] { QCoreApplication::quit(); });
    forms::get<frmSplash1>().Show();
}
