#include "agent/RemoteConnectionSet.h"

#include <memory>

namespace QLAGENT {

RemoteConnectionSet::RemoteConnectionSet(Parts parts) : m_parts(parts)
{
}

RemoteConnectionSet::~RemoteConnectionSet()
{
    Shutdown();
}

void RemoteConnectionSet::StartRemoteConnection(const QLCOMMON::StartRemoteRequest& request)
{
    const auto connection = std::make_shared<RemoteConnection>(*this);
    const uint64_t epoch = BeginStart(connection.get());
    // The start never throws; the gateway sends the bitrate unsigned and the
    // relay paces with it signed.
    const bool started = connection->Start(request.sticky_session, request.remote_connection_session_id,
                                           request.dst_port, static_cast<int32_t>(request.max_bitrate));
    EndStart(connection.get());
    // One whose relay runs joins the set even when the gateway kept silent past
    // the wait, so that its end or a logout still stops it. One that failed
    // before its relay ran, ended already or outlived a logout is released
    // here, which stops it.
    if (started || connection->IsRelayRunning()) {
        AddRemoteConn(connection, epoch);
    }
}

void RemoteConnectionSet::RemoveAll()
{
    RemoteConnectionMgr::RemoveAll();
}

void RemoteConnectionSet::Status(const std::function<void(IConnectionStatus&)>& post) const
{
    if (m_parts.status != nullptr) {
        post(*m_parts.status);
    }
}

} // namespace QLAGENT
