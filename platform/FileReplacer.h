#pragma once
// Replaces a file so that a crash at any moment leaves either the old or the
// new file whole: the new content goes to a temporary file in the same
// folder, which gets the old file's owner and mode, is flushed to disk and is
// then renamed over the old file; the folder is flushed last. Only a regular
// file is replaced: a link in its place is never followed (its target's owner
// and mode would go to the new file) and is refused like a folder, a pipe or
// a device.

#include <functional>
#include <string>

namespace QLPLATFORM {

class FileReplacer {
public:
    enum class Step { Create, Write, CopyOwnerAndMode, Sync, Close, Rename, SyncFolder };

    // Called before each step; returning false makes that step fail with EIO.
    // Lets a caller observe or interrupt a replacement at a chosen point.
    using StepHook = std::function<bool(Step)>;

    explicit FileReplacer(StepHook hook = {});

    // Writes `content` to folder/tempName and moves it over folder/targetName.
    // A new target gets mode 0600 and the process's owner. A target that is a
    // link fails with ELOOP, one that is not a regular file with EINVAL, at
    // the CopyOwnerAndMode step. On false `error`
    // holds the errno value; before the rename the target is untouched and the
    // temporary file is removed; a failure of the final folder flush is
    // reported although the target already holds the new content.
    bool Replace(const std::string& folder, const std::string& tempName, const std::string& targetName,
                 const std::string& content, int* error) const;

private:
    bool Enter(Step step) const;

    StepHook m_hook;
};

} // namespace QLPLATFORM
