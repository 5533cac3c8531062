#pragma once
// The service's readers of its settings store (SettingCommon::s_instance),
// which the start-up hands to the parts that take a setting as it is at the
// moment of use. Each reads the process's store when called, under its lock,
// and gives the part's own default while no store exists.

#include <cstdint>
#include <optional>

#include "agent/Authentication.h"
#include "agent/BaseConnection.h"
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
