#include "tests/support/PipeFolder.h"

#include "platform/RuntimeFolder.h"

namespace QLTEST {

PipeFolder::PipeFolder()
{
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0755));
    QLPLATFORM::RuntimeFolder::Pin(Path().string());
}

PipeFolder::~PipeFolder()
{
    QLPLATFORM::RuntimeFolder::Pin(std::string());
}

} // namespace QLTEST
