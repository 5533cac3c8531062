#pragma once
// The service's set of remote connections and the maker of new ones: every
// accepted start-remote request of the base connection becomes a remote
// connection here, which joins the set when its relay runs.

#include <atomic>
#include <functional>

#include "agent/IConnectionStatus.h"
#include "agent/ILoginSession.h"
#include "agent/IRemoteConnectionStarter.h"
#include "agent/IRemoteConnections.h"
#include "agent/ProxySetting.h"
#include "agent/RemoteConnection.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/relay/RemoteConnectionMgr.h"

namespace QLAGENT {

class RemoteConnectionSet : public QLCOMMON::RemoteConnectionMgr<RemoteConnection>,
                            public IRemoteConnectionStarter,
                            public IRemoteConnections {
public:
    // What the connections work with. Each may be null while the service is
    // not (or no longer) assembled: a start then fails and nothing is posted.
    // running is the service's flag; state 2 is posted only while it is set.
    struct Parts {
        ILoginSession* login = nullptr;
        IConnectionStatus* status = nullptr;
        QLCOMMON::GRPCRequestFactory* factory = nullptr;
        const std::atomic<bool>* running = nullptr;
        // The settings of every connection's relay and its pacing.
        QLCOMMON::DataPipeLineCommon::SettingsReader relay;
        QLCOMMON::QosMgr::PacingReader pacing;
        // What each start tells the gateway, whether a refused gateway
        // certificate is put to the user, and the proxy settings of each start.
        RemoteConnection::IdentityReader identity;
        RemoteConnection::SslErrCancelReader sslErrCancel;
        ProxySetting::Store proxy;
    };

    explicit RemoteConnectionSet(Parts parts);
    // Stops every connection and waits for the last removal while the parts
    // they use are still there.
    ~RemoteConnectionSet() override;

    // Makes and starts a connection; it joins the set when its relay runs.
    // Throws only when the connection cannot be made.
    void StartRemoteConnection(const QLCOMMON::StartRemoteRequest& request) override;
    // The logout's: stops every connection and cuts those starting short.
    void RemoveAll() override;

    ILoginSession* Login() const { return m_parts.login; }
    QLCOMMON::GRPCRequestFactory* Factory() const { return m_parts.factory; }
    const QLCOMMON::DataPipeLineCommon::SettingsReader& RelaySettings() const { return m_parts.relay; }
    const QLCOMMON::QosMgr::PacingReader& Pacing() const { return m_parts.pacing; }
    // The readers' answers as they are now; without a reader, as without settings.
    RemoteConnection::Identity AccountAndApp() const
    {
        return m_parts.identity ? m_parts.identity() : RemoteConnection::Identity{};
    }
    bool AsksOnCertificateError() const { return m_parts.sslErrCancel && m_parts.sslErrCancel(); }
    const ProxySetting::Store& Proxy() const { return m_parts.proxy; }
    bool IsRunning() const { return m_parts.running != nullptr && m_parts.running->load(); }
    // Runs post on the status when there is one.
    void Status(const std::function<void(IConnectionStatus&)>& post) const;

private:
    const Parts m_parts;
};

} // namespace QLAGENT
