#pragma once
// The service's readers of its settings store (SettingCommon::s_instance),
// which the start-up hands to the parts that take a setting as it is at the
// moment of use. Each reads the process's store when called, under its lock,
// and gives the part's own default while no store exists.

#include <cstdint>
#include <optional>
#include <string>

#include "agent/Authentication.h"
#include "agent/BaseConnection.h"
#include "agent/LocalServerCheck.h"
#include "agent/ProxySetting.h"
#include "agent/RemoteConnection.h"
#include "win-common/grpc/GRPCChannel.h"
#include "win-common/relay/DataPipeLineCommon.h"
#include "win-common/relay/QosMgr.h"

namespace QLAGENT {

// GrpcSendBufSize and GrpcRecvBufSize; none (gRPC's own) without a store.
std::optional<QLCOMMON::GRPCChannel::MessageSizes> ReadChannelSizes();

// HttpsTimeout in seconds; 10 without a store.
int32_t ReadHttpsTimeout();

// GrpcRecvBufSize, GrpcSendBufSize, DividingSize and GrpcTimeout; none without
// a store (a relay then does not start).
std::optional<QLCOMMON::DataPipeLineCommon::Settings> ReadRelaySettings();

// QosRecordTime and the three delay thresholds; the defaults without a store.
QLCOMMON::QosMgr::Pacing ReadPacing();

// The agent's own parts.

// The proxy settings; none without a store.
std::optional<ProxySetting::Settings> ReadProxySettings();
// Keeps the proxy a script chose (or "") as HttpProxyAddress; nothing without
// a store.
void KeepProxyAddress(const std::string& address);
// The two above, as a ProxySetting takes them.
ProxySetting::Store ProxyStore();

// Name, AppEdition, AppVersion and AppType; all empty without a store.
RemoteConnection::Identity ReadConnectionIdentity();
// EnableSSLErrCancel; false without a store.
bool ReadSslErrCancel();

// CheckLocalServer and CheckTime of the service's own store
// (SettingMgr::GetInstance, which makes it when there is none yet).
LocalServerCheck::Settings ReadLocalServerCheck();

// The log folder named in the settings file of programFolder (LogDir); none
// when it names none, or one relative to the working folder, or the file
// cannot be read. The store that reads the file is the process's only while
// it reads: the process's own store, if any, is left as it was.
std::optional<std::string> ReadLogFolder(const std::string& programFolder);

// The login's and the base connection's readers.

// MaxReconnectCount and WaitReconnectSec; the login's defaults without the
// service's store.
Authentication::Retry ReadLoginRetry();

// Name, EnableSSLErrCancel and KeepAliveInterval; none without a store.
std::optional<QLCOMMON::BaseConnectionCommon::Settings> ReadBaseConnectionSettings();

// DisplayName when UseDisplayName, and GroupName; both empty without the
// service's store.
BaseConnection::Names ReadGatewayNames();

// The base connection's readers, with the store's account (StoreLoginSettings).
BaseConnection::Settings StoreBaseConnectionSettings();

} // namespace QLAGENT
