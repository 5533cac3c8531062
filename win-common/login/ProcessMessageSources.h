#pragma once
// The message texts' sources of a program: the process's settings store and
// login object as they are when a text is made. Only the programs' start-up
// calls this, to install them (ErrorMessage::SetSources).

#include "win-common/messages/ErrorMessage.h"

namespace QLCOMMON {

// The language index of the store (English while there is none); the login
// server, the gateway of the last login, or the proxy (the auto-configuration
// script's answer first, else the manual one) for the kinds that name them, an
// empty address for any other kind, and nullopt while no store exists.
ErrorMessage::Sources ProcessMessageSources();

} // namespace QLCOMMON
