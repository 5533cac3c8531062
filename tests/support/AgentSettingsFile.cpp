#include "tests/support/AgentSettingsFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "agent/SettingMgr.h"
#include "win-common/text/StringUtils.h"

namespace QLTEST {

void WriteAgentSettings(const std::filesystem::path& folder, const std::string& plainLines, const std::string& name,
                        const std::string& pass)
{
    {
        std::ofstream file(folder / "tvcln.cfg", std::ios::binary | std::ios::trunc);
        std::istringstream lines(plainLines);
        for (std::string line; std::getline(lines, line);) {
            file << line << "\r\n";
        }
    }
    QLAGENT::SettingMgr store;
    store.m_program_folder = QLCOMMON::StringUtils::StringToWstring(folder.string() + "/");
    if (store.Load() != 2 || !store.SetName(name)) {
        throw std::runtime_error("settings file in " + folder.string() + " cannot be written");
    }
    store.SetPass(pass);
    if (!store.Save()) {
        throw std::runtime_error("settings file in " + folder.string() + " not saved");
    }
}

} // namespace QLTEST
