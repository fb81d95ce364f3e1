// What the command channel (Hidutilitys.cpp) shares with the control commands (HidControlCommands.cpp)
// and the file commands (HidFileCommands.cpp); not for use outside them.
#pragma once

#include "pad/Hidutilitys.h"

class THidDevice;

// The endpoint 0 of a pad whose mode stayed where it was: later mode changes wait for it only
// briefly. CmdPadChangeMode sets it, ForgetBrokenPad clears it. GUI thread only.
extern const THidDevice *StuckModePad;
