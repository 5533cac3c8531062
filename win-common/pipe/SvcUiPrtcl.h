#pragma once
// Framing of the messages between the service and the tray program on a pipe.

#include <cstdint>
#include <memory>
#include <vector>

#include "win-common/pipe/MsgBase.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLCOMMON::SVC_UI_PRTCL {

// Sizes the frame to exactly size bytes (zeros) and writes the header into it;
// false when that memory cannot be had.
bool WriteHeader(std::vector<uint8_t>& frame, uint32_t size, uint32_t type, uint32_t version, int32_t result);

// Writes the message as one frame under the pipe's lock. With noWait it returns
// once the write has started; otherwise it waits, within the pipe's wait, until the
// frame has gone and says whether it has.
bool WriteMessage(MsgBase& message, const std::shared_ptr<NamedPipe>& pipe, bool noWait);

// Reads one frame under the pipe's lock and makes the message of its type; an
// HRESULT. E_FAIL when the frame cannot be read whole or its size is outside 16 to
// 1048576 bytes, RESULT_WRONG_TYPE (the frame consumed) for a type without a class.
// Whenever a message is made it is handed over, also when taking it from the frame
// fails (with that result).
int32_t ReadMessage(const std::shared_ptr<NamedPipe>& pipe, std::unique_ptr<MsgBase>& message);

// Makes the message of a whole received frame (size, header and body): the class
// of the frame's type, taken from the frame; as ReadMessage from its frame on.
int32_t TakeMessage(const std::vector<uint8_t>& frame, std::unique_ptr<MsgBase>& message);

} // namespace QLCOMMON::SVC_UI_PRTCL
