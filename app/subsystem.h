#pragma once
// The hooks by which the window reaches every subsystem at a change of tab
// page and when it closes. The window calls them on each subsystem in the
// order of its tables; a subsystem reacts only where it has something to do.
#include "app/shell.h"

namespace vask {

class Subsystem {
public:
    virtual ~Subsystem() = default;
    // A tab page was selected, by the user or by code.
    virtual void tab_selected(Tab) {}
    // The window is closing: connections that report themselves open are closed.
    virtual void unload() {}
};

}  // namespace vask
