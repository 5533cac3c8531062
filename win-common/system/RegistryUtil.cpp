#include "win-common/system/RegistryUtil.h"

#include <exception>

#include "platform/MachineRegistry.h"
#include "win-common/error/SystemError.h"
#include "win-common/log/Logger.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

using QLPLATFORM::MachineRegistry;

bool Read(const std::wstring& subKey, const std::wstring& valueName, MachineRegistry::Value& value)
{
    return MachineRegistry::Current()->GetValue(StringUtils::WstringToString(subKey),
                                                StringUtils::WstringToString(valueName), value) == 0;
}

} // namespace

uint32_t RegistryUtil::SetRegDword(const std::wstring& subKey, const std::wstring& valueName, uint32_t value)
{
    return SystemError::RegistryFromErrno(MachineRegistry::Current()->SetValue(StringUtils::WstringToString(subKey),
                                                                               StringUtils::WstringToString(valueName),
                                                                               QLPLATFORM::RegistryFile::Dword(value)));
}

bool RegistryUtil::GetRegDword(const std::wstring& subKey, const std::wstring& valueName, uint32_t* value)
{
    MachineRegistry::Value data;
    if (value == nullptr || !Read(subKey, valueName, data) || data.data.size() > sizeof(uint32_t)) {
        return false;
    }
    for (size_t i = 0; i < data.data.size(); ++i) {
        const unsigned shift = 8 * static_cast<unsigned>(i);
        *value = (*value & ~(0xFFu << shift)) | (static_cast<uint32_t>(data.data[i]) << shift);
    }
    return true;
}

bool RegistryUtil::GetRegInfo(const std::wstring& subKey, const std::wstring& valueName, std::wstring* value)
{
    try {
        MachineRegistry::Value data;
        if (!Read(subKey, valueName, data)) {
            return false;
        }
        if (value == nullptr) {
            return true;
        }
        const size_t units = data.data.size() >= 2 ? data.data.size() / 2 - 1 : 0;
        *value = StringUtils::Utf16LEToWstring(data.data.data(), units * 2);
        return true;
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::RegistryUtil::GetRegInfo"));
        return false;
    }
}

} // namespace QLCOMMON
