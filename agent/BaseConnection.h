#pragma once
// The service's base connection: the gateway stream of the current login, whose
// messages open remote connections and hand over the account's new password,
// and whose failure logs the agent out and starts a new login-and-retry.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "agent/IConnectionStatus.h"
#include "agent/ILoginMessages.h"
#include "agent/IRemoteConnectionStarter.h"
#include "win-common/grpc/BaseConnectionCommon.h"
#include "win-common/grpc/BaseConnectionRequest.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/login/ILoginSettings.h"

namespace QLAGENT {

class BaseConnection : public QLCOMMON::BaseConnectionCommon {
public:
    // How the gateway lists this machine: DisplayName when UseDisplayName
    // (empty: the host name stands in), and GroupName.
    struct Names {
        std::string name;
        std::string group;
    };

    // What the connection reads of the settings, each when a start uses it;
    // account is the account whose password a password sync replaces (null:
    // no settings, the sync fails).
    struct Settings {
        SettingsReader common;
        std::function<Names()> names;
        std::shared_ptr<QLCOMMON::ILoginSettings> account;
    };

    // The login loop, the status shown to the tray programs and the relay, each
    // of which may be null while the service is not (or no longer) assembled:
    // failures are then only logged and start-remote requests refused.
    BaseConnection(ILoginMessages* login, IConnectionStatus* status, QLCOMMON::GRPCRequestFactory* factory,
                   IRemoteConnectionStarter* remote, CertificateCheck check, Settings settings);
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
    const std::function<Names()> m_names;
    const std::shared_ptr<QLCOMMON::ILoginSettings> m_account;
};

} // namespace QLAGENT
