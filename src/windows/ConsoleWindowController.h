#pragma once

// The console: the panel a right click on the tray icon opens.

#include "windows/ConsoleModel.h"

namespace nerevo {

class ConsoleWindowController {
public:
    using Model = ConsoleModel;
    using StatusKind = ConsoleModel::StatusKind;
};

} // namespace nerevo
