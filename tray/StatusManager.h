#pragma once
// The tray program's reader of the service's posts: the broadcasts on the
// status pipe and the answer to the connection-state query on the request
// pipe. Everything runs on the UI thread.

#include <cstdint>
#include <memory>

namespace QLCOMMON {
class NamedPipe;
namespace SVC_UI_PRTCL {
class ConnectionState;
}
} // namespace QLCOMMON

namespace QLAGENTGUI {

class IStatusView;

class StatusManager {
public:
    // The pipes to read (given by the icon window) and where the posts are shown.
    void SetPipes(std::shared_ptr<QLCOMMON::NamedPipe> requestPipe, std::shared_ptr<QLCOMMON::NamedPipe> statusPipe);
    void SetView(IStatusView* view) { m_view = view; }

    // Reads every whole post waiting on the status pipe and shows it. False when
    // the pipe is gone or a post is unknown or malformed (the service's notice
    // that the settings changed among them): the caller then closes both pipes
    // and opens them again, which loads the state and the settings anew.
    bool ReadStatus();

    // Asks the service for its state and shows the answer; state is -1 until an
    // answer came. False when there is no answer to show; a failed exchange has
    // closed the request pipe.
    bool QueryConnState(int32_t* state, int32_t* errorFlag);

private:
    bool Show(const QLCOMMON::SVC_UI_PRTCL::ConnectionState& post);

    std::shared_ptr<QLCOMMON::NamedPipe> m_request_pipe;
    std::shared_ptr<QLCOMMON::NamedPipe> m_status_pipe;
    IStatusView* m_view = nullptr;
};

} // namespace QLAGENTGUI
