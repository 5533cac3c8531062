#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/FileReader.h"
#include "platform/FileReplacer.h"
#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

// Far above what a few keys need; a bigger file is not ours.
constexpr size_t kMaxStoreBytes = 8UL * 1024 * 1024;
const char kFileName[] = "registry.reg";
const char kTempName[] = "registry.reg.tmp";
const char kLockName[] = "registry.lock";

int CheckNames(const std::string& key, const std::string& name)
{
    return RegistryFile::IsValidKey(key) && RegistryFile::IsValidValueName(name) ? 0 : EINVAL;
}

} // namespace

RegistryStore::RegistryStore(std::string folder) : m_folder(std::move(folder))
{
}

int RegistryStore::Load(RegistryFile& contents) const
{
    std::string text;
    int error = 0;
    switch (FileReader::Read(m_folder + "/" + kFileName, kMaxStoreBytes, true, &text, &error)) {
    case FileReader::Result::Missing:
        contents = RegistryFile();
        return 0;
    case FileReader::Result::Read:
        return contents.Parse(text) ? 0 : EBADMSG;
    case FileReader::Result::Failed:
        break;
    }
    return error;
}

template <typename Change>
int RegistryStore::Modify(Change change)
{
    if (mkdir(m_folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return errno;
    }
    // Writers take turns on a lock file: flock on a descriptor of our own
    // excludes other threads of this process as well as other processes.
    const std::string lockPath = m_folder + "/" + kLockName;
    const UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        return errno;
    }
    while (flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    RegistryFile contents;
    bool changed = false;
    if (const int error = Load(contents); error != 0) {
        return error;
    }
    if (const int error = change(contents, changed); error != 0 || !changed) {
        return error;
    }
    // The machine's registry is readable by every user, as on Windows; the
    // replacement keeps the mode of the file it replaces.
    const std::string path = m_folder + "/" + kFileName;
    const UniqueFd fresh(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fresh.Get() >= 0) {
        fchmod(fresh.Get(), 0644);
    }
    int error = 0;
    return FileReplacer().Replace(m_folder, kTempName, kFileName, contents.Serialize(), &error) ? 0 : error;
}

int RegistryStore::KeyExists(const std::string& key) const
{
    if (!RegistryFile::IsValidKey(key)) {
        return EINVAL;
    }
    RegistryFile contents;
    if (const int error = Load(contents); error != 0) {
        return error;
    }
    return contents.HasKey(key) ? 0 : ENOENT;
}

int RegistryStore::GetValue(const std::string& key, const std::string& name, Value& value) const
{
    if (const int error = CheckNames(key, name); error != 0) {
        return error;
    }
    RegistryFile contents;
    if (const int error = Load(contents); error != 0) {
        return error;
    }
    const Value* found = contents.Find(key, name);
    if (found == nullptr) {
        return ENOENT;
    }
    value = *found;
    return 0;
}

int RegistryStore::SetValue(const std::string& key, const std::string& name, const Value& value)
{
    if (const int error = CheckNames(key, name); error != 0) {
        return error;
    }
    return Modify([&](RegistryFile& contents, bool& changed) {
        changed = contents.Set(key, name, value);
        return changed ? 0 : ENOENT;
    });
}

int RegistryStore::CreateKey(const std::string& key)
{
    if (!RegistryFile::IsValidKey(key)) {
        return EINVAL;
    }
    return Modify([&](RegistryFile& contents, bool& changed) {
        changed = contents.CreateKey(key);
        return 0;
    });
}

int RegistryStore::DeleteKey(const std::string& key)
{
    if (!RegistryFile::IsValidKey(key)) {
        return EINVAL;
    }
    return Modify([&](RegistryFile& contents, bool& changed) {
        changed = contents.DeleteKey(key);
        return changed ? 0 : ENOENT;
    });
}

} // namespace QLPLATFORM
