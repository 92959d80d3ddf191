#pragma once
// The timer control library Tickwell (type library Brisquel_Timers): its classes, their ProgIDs,
// identifiers and dispatch identifiers.
#include "Ax.h"

namespace Brisquel_Timers {

ax::AxLibraryInfo libraryInfo();

} // namespace Brisquel_Timers
