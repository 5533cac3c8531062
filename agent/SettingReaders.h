#pragma once
// The service's readers of its settings store (SettingCommon::s_instance),
// which the start-up hands to the parts that take a setting as it is at the
// moment of use. Each reads the process's store when called, under its lock,
// and gives the part's own default while no store exists.

#include <cstdint>
#include <optional>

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

} // namespace QLAGENT
