#pragma once
#include <filesystem>
#include <string>

namespace QLTEST {

// Writes the service's settings file "tvcln.cfg" into a program folder: the
// plain lines as they stand (CR LF ends are added), then the account through
// the service's own settings store and its Save, so that the password is
// stored encrypted as the service reads it.
void WriteAgentSettings(const std::filesystem::path& folder, const std::string& plainLines, const std::string& name,
                        const std::string& pass);

} // namespace QLTEST
