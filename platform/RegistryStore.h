#pragma once
// A small registry of keys and typed values kept in one file ("registry.reg" in
// the store's folder, in the form RegistryFile describes), in place of one hive
// of the Windows registry. Every change rewrites the file whole through a
// temporary file, under an exclusive lock on "registry.lock", so that threads
// and processes may use one store at the same time and a reader always sees a
// complete file. A file that cannot be parsed is reported, never overwritten.

#include <string>

#include "platform/RegistryFile.h"

namespace QLPLATFORM {

class RegistryStore {
public:
    using Value = RegistryFile::Value;

    explicit RegistryStore(std::string folder);

    // Each returns 0 or an errno value: ENOENT for a missing key or value,
    // EINVAL for a malformed key or value name, EBADMSG for a store file that
    // cannot be parsed, or the failing call's own (EACCES, EFBIG, ...).
    int KeyExists(const std::string& key) const;
    int GetValue(const std::string& key, const std::string& name, Value& value) const;
    // The key must exist. An empty name is the key's default value.
    int SetValue(const std::string& key, const std::string& name, const Value& value);
    // Creates the key and any missing parent; an existing key is no failure.
    int CreateKey(const std::string& key);
    // Removes the key with all its values and every key below it.
    int DeleteKey(const std::string& key);

    const std::string& Folder() const { return m_folder; }

private:
    int Load(RegistryFile& contents) const;
    template <typename Change>
    int Modify(Change change);

    std::string m_folder;
};

} // namespace QLPLATFORM
