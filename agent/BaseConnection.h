#pragma once
// The service's base connection: the gateway stream of the current login, whose
// messages open remote connections and hand over the account's new password,
// and whose failure logs the agent out and starts a new login-and-retry.

#include <cstdint>
#include <memory>
#include <string>

#include "agent/IConnectionStatus.h"
#include "agent/ILoginMessages.h"
#include "agent/IRemoteConnectionStarter.h"
#include "win-common/grpc/BaseConnectionCommon.h"
#include "win-common/grpc/BaseConnectionRequest.h"
#include "win-common/grpc/GRPCRequestFactory.h"

namespace QLAGENT {

class BaseConnection : public QLCOMMON::BaseConnectionCommon {
public:
    // The login loop, the status shown to the tray programs and the relay, each
    // of which may be null while the service is not (or no longer) assembled:
    // failures are then only logged and start-remote requests refused.
    BaseConnection(ILoginMessages* login, IConnectionStatus* status, QLCOMMON::GRPCRequestFactory* factory,
                   IRemoteConnectionStarter* remote, CertificateCheck check);
    ~BaseConnection() override;

    // Tests the request and hands it to the relay; throws QLCOMMON::Exception
    // ("#000-005" or "#012-001") for a request it refuses.
    void RequestStartRemote(QLCOMMON::StartRemoteRequest& request);
    // Decrypts the new password with the current one, stores and saves it and
    // tells the tray programs. Throws nothing.
    void OnPasswordSync(QLCOMMON::PasswordSyncRequest& request);

protected:
    void ReceivePacket() override;
    std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnection>
    CreateRequest(const std::string& gatewayUri, const std::string& token, const QLCOMMON::ProxyInfo& proxy,
                  const std::string& baseConnectionId, const std::string& accountName) override;
    void HandleError(const QLCOMMON::QLException& e) override;
    void HandleError(const char* code, int32_t value) override;
    void OnConnected() override;

private:
    ILoginMessages* const m_login;
    IConnectionStatus* const m_status;
    QLCOMMON::GRPCRequestFactory* const m_factory;
    IRemoteConnectionStarter* const m_remote;
};

} // namespace QLAGENT
