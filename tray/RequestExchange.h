#pragma once
// One request of the tray program and its one answer on the request pipe.
// The pipe carries no request numbers: an answer is known only by coming next.
// So whenever an exchange goes wrong (the write fails, no whole answer comes
// within the pipe's wait, or what comes is not a clean answer of the expected
// type) the connection is closed, and an answer that is late or meant for
// something else can never be taken for the answer to the next request.

#include <cstdint>
#include <memory>

#include "win-common/pipe/MsgBase.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class RequestExchange {
public:
    enum class Outcome {
        Answered,    // answer holds the answer; its result field may be any value
        NoPipe,      // nothing was done
        WriteFailed, // the pipe is closed
        NoAnswer,    // the pipe is closed
        WrongAnswer, // the pipe is closed; answer holds what came, when it was a message
    };

    // Writes the request with its result field set to -1 (waiting for the write to
    // go when waitWrite) and reads one message.
    static Outcome Run(QLCOMMON::SVC_UI_PRTCL::MsgBase& request, uint32_t answerType,
                       const std::shared_ptr<QLCOMMON::NamedPipe>& pipe, bool waitWrite,
                       std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase>& answer);
};

} // namespace QLAGENTGUI
