#include "agent/SettingReaders.h"

#include <mutex>

#include "win-common/settings/SettingCommon.h"

namespace QLAGENT {

using QLCOMMON::SettingCommon;

std::optional<QLCOMMON::GRPCChannel::MessageSizes> ReadChannelSizes()
{
    SettingCommon* store = SettingCommon::s_instance;
    if (store == nullptr) {
        return std::nullopt;
    }
    std::lock_guard guard(store->m_lock);
    return QLCOMMON::GRPCChannel::MessageSizes{store->m_grpc_send_buf_size, store->m_grpc_recv_buf_size};
}

int32_t ReadHttpsTimeout()
{
    SettingCommon* store = SettingCommon::s_instance;
    if (store == nullptr) {
        return 10;
    }
    std::lock_guard guard(store->m_lock);
    return store->m_https_timeout;
}

std::optional<QLCOMMON::DataPipeLineCommon::Settings> ReadRelaySettings()
{
    SettingCommon* store = SettingCommon::s_instance;
    if (store == nullptr) {
        return std::nullopt;
    }
    std::lock_guard guard(store->m_lock);
    return QLCOMMON::DataPipeLineCommon::Settings{store->m_grpc_recv_buf_size, store->m_grpc_send_buf_size,
                                                  store->m_dividing_size, store->m_grpc_timeout};
}

QLCOMMON::QosMgr::Pacing ReadPacing()
{
    QLCOMMON::QosMgr::Pacing pacing;
    SettingCommon* store = SettingCommon::s_instance;
    if (store == nullptr) {
        return pacing;
    }
    std::lock_guard guard(store->m_lock);
    pacing.recordTimeMs = store->m_qos_record_time;
    pacing.increasePercent = store->m_delay_increase_threshold;
    pacing.decreasePercent = store->m_delay_decrease_threshold;
    pacing.clearPercent = store->m_delay_clear_threshold;
    return pacing;
}

} // namespace QLAGENT
