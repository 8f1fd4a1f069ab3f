#pragma once

#include "fzctrl/control/CFramzelCtrl.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/TypeLibrary.h"

#include <span>

namespace fz {

// The control's dispatch interface _DFramzel: its 33 members, each bound to the CFramzelCtrl
// method of the same name with the argument types that method takes (a `long` travels as
// VT_I8, DispatchTable.h). GetVolume's first argument is an out-parameter and SetPreviewRotate
// takes a BOOL, unlike their declarations in the original type library.
//
// Null out-parameters: a member whose only argument is an out-parameter does nothing when it is
// null, except ConvertStop and PlayStop, which act and skip the write; ConvertStart and
// PlayStart do nothing when `bret` is null. Every other member runs and leaves a null
// out-parameter unwritten.
std::span<const com::DispatchEntry<CFramzelCtrl>> FramzelDispatchTable();

// The type library FZCTRLLib 1.0 as the server registers it: _DFramzel with the table's
// members, the event interface _DFramzelEvents (no events) and the class Framzel.
com::TypeLibDescription FramzelTypeLibrary();

} // namespace fz
