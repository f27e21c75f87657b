#pragma once
// The name a screen reader announces for a control that a user types into or
// chooses from (text box, combo box, list box): the caption of its label.
//
// The label is the Label control in the same container that stands
//   1. to its left on the same row (the nearest one), else
//   2. to its right on the same row (small number boxes: "[10] Minute Interval"), else
//   3. above it, over the same columns;
// always within a short gap, so a label of another control further away
// never names this one. The caption is taken without the colon and blanks
// at its end ("IP Address:" names the box "IP Address").
//
// A control with an accessible_name of its own keeps it. A control without
// a label is named from the words of its name, page and kind prefixes left
// out ("chattxtReceive" is "Receive", "vaskIPAddress" is "IP Address").
#include <string>

#include "desktop/controls.h"

namespace vask {

// The label standing for the control, or null.
const Label* label_of(const Control& control);

// The caption as a name: without trailing blanks and colons.
std::string name_from_caption(const std::string& caption);

// The words of a control's name: "vasktxtTimerDelayTime" gives "Timer Delay Time".
std::string name_from_control_name(const std::string& name);

// The name to announce for the control (never empty for a named control).
std::string accessible_name_of(const Control& control);

// Whether a control of this kind is named after its label.
bool is_labelled_kind(ControlKind kind);

}  // namespace vask
