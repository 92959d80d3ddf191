#include "Ax.h"

namespace ax {

AxControl::~AxControl() = default;

} // namespace ax
