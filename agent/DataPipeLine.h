#pragma once
// The service's relay of one remote session.

#include "win-common/relay/DataPipeLineCommon.h"

namespace QLAGENT {

class DataPipeLine : public QLCOMMON::DataPipeLineCommon {
public:
    DataPipeLine() = default;
    ~DataPipeLine() override;
};

} // namespace QLAGENT
