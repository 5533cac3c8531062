#pragma once
// The process's own temporary folder: $TMPDIR (or /tmp) joined with
// "tv_agent-<uid>". Crash dumps and downloaded installers are written there, so
// the folder must be ours alone: it is made 0700 when missing, and an existing
// one is used only when it is a real folder (not a link) owned by our user;
// wider permission bits are taken back to 0700.

#include <string>

namespace QLPLATFORM {

class PrivateTempFolder {
public:
    // base: the folder to create ours in; empty means $TMPDIR when that names an
    // absolute folder, else /tmp. name: our folder's own name; empty means
    // "tv_agent-<uid>" (a per-user base such as the tray's state folder needs no uid).
    explicit PrivateTempFolder(std::string base = {}, const std::string& name = {});

    // The folder's path (without a trailing slash), whether it exists or not.
    const std::string& Path() const { return m_path; }

    // Creates or checks the folder. Returns 0 when it is ready, else an errno
    // value: ENOTDIR for a link or a file in its place, EPERM for a folder owned
    // by another user, or the failing call's own.
    int Prepare() const;

    // Creates a new file for writing, mode 0600, refusing to follow a link or to
    // open anything that exists already. Returns the descriptor (close-on-exec)
    // or -1 with errno set. Only async-signal-safe calls: the crash handler uses it.
    static int CreateNewFile(const char* path);

    // As CreateNewFile, after taking away whatever had that name (the file of an
    // earlier run, or a link put in its place: the link goes, not its target).
    // Only for paths inside a folder that Prepare checked. Async-signal-safe.
    static int ReplaceFile(const char* path);

    // Takes away whatever has that name (a link goes, not its target): 0 once
    // nothing is there, a name that was never there included; else the errno
    // value. Only for paths inside a folder that Prepare checked.
    static int RemoveFile(const std::string& path);

private:
    std::string m_path;
};

} // namespace QLPLATFORM
