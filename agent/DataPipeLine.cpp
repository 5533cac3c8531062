#include "agent/DataPipeLine.h"

namespace QLAGENT {

DataPipeLine::~DataPipeLine() = default;

} // namespace QLAGENT
