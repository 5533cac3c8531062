#include "DataPipeLine.h"

namespace QLAGENT {

DataPipeLine::~DataPipeLine() = default;

} // namespace QLAGENT
