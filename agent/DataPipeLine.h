#pragma once
// The service's relay of one remote session.

#include <utility>

#include "win-common/relay/DataPipeLineCommon.h"

namespace QLAGENT {

class DataPipeLine : public QLCOMMON::DataPipeLineCommon {
public:
    explicit DataPipeLine(SettingsReader settings = {}) : DataPipeLineCommon(std::move(settings)) {}
    ~DataPipeLine() override;
};

} // namespace QLAGENT
