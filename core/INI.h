#pragma once
// INIread and INIwrite live with the other sectioned-file code in platform/ini.
#include "ini/INI.h"

namespace core {


} // namespace core
