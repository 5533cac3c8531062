#pragma once
// The address of an installer as an update description names it: an http or
// https URL with a host, and the plain file name it is saved under.

#include <string>

namespace QLCOMMON {

class InstallerUri {
public:
    // True for "http://" or "https://" (either case) followed by a host, with
    // no blank or control character anywhere.
    static bool IsValid(const std::string& uri);

    // The text after the last "/" of what follows the host (a query
    // included). Empty when there is none.
    static std::string LastSegment(const std::string& uri);

    // True when name is safe as a file name of our own: letters, digits, ".",
    // "_", "+" and "-" only, at most 255 bytes, not beginning with a dot.
    static bool IsPlainFileName(const std::string& name);
};

} // namespace QLCOMMON
