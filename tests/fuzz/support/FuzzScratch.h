#pragma once
// What a fuzz target sets up once for its whole run, in LLVMFuzzerInitialize:
// a private scratch folder, the log writer and the settings store.

#include <string>

#include "win-common/settings/SettingCommon.h"

namespace QLFUZZ {

class FuzzScratch {
public:
    // A folder of the process's own under /tmp, with its trailing separator;
    // made on the first call and removed when the process ends.
    static const std::string& Folder();

    // The process's log writer, at its most detailed level, so that every line
    // is made as in the service; the lines go to /dev/null, since one for every
    // input would fill the disk.
    static void StartLogger();

    // The process's settings store, with its file in the scratch folder.
    static QLCOMMON::SettingCommon& Settings();
};

} // namespace QLFUZZ
