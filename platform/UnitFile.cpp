#include "platform/UnitFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FileReplacer.h"

namespace QLPLATFORM {

UnitFile::UnitFile(std::string folder, std::string name)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_path(m_folder + "/" + m_name)
{
}

int UnitFile::Write(const std::string& content) const
{
    int error = 0;
    if (!FileReplacer().Replace(m_folder, "." + m_name + ".tmp", m_name, content, &error)) {
        return error;
    }
    return chmod(m_path.c_str(), 0644) == 0 ? 0 : errno;
}

bool UnitFile::Exists() const
{
    struct stat info {};
    return lstat(m_path.c_str(), &info) == 0;
}

int UnitFile::Remove() const
{
    return unlink(m_path.c_str()) == 0 ? 0 : errno;
}

} // namespace QLPLATFORM
