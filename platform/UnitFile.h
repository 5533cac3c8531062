#pragma once
// A systemd unit's file in a unit folder. It is written so that a crash leaves
// either the old or the new file whole (FileReplacer), and made readable by
// everyone: systemd reads units as root, and everyone may read what a service
// runs.

#include <string>

namespace QLPLATFORM {

class UnitFile {
public:
    // folder: where systemd looks for units (/etc/systemd/system for the
    // system's own); name: the unit's file name, for example "tvclient.service".
    UnitFile(std::string folder, std::string name);

    const std::string& Path() const { return m_path; }

    // Writes content as the unit's file, mode 0644; the temporary file of the
    // write is ".<name>.tmp" beside it. 0, or the errno value of the failed step.
    int Write(const std::string& content) const;

    // Whether anything stands at the unit's path (a link is not followed).
    bool Exists() const;

    // Deletes the unit's file: 0, or the errno value.
    int Remove() const;

private:
    std::string m_folder;
    std::string m_name;
    std::string m_path;
};

} // namespace QLPLATFORM
