#pragma once
// Reads a small file whole, with a size bound, reporting a missing file apart
// from other failures.

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace QLPLATFORM {

class FileReader {
public:
    enum class Result { Read, Missing, Failed };

    struct Facts {
        uid_t owner = 0;
        mode_t mode = 0;

        // Whether the group or others have any permission on the file.
        bool OpenBeyondOwner() const { return (mode & (S_IRWXG | S_IRWXO)) != 0; }
    };

    // Reads the regular file at `path` into `content`. Missing: the file or
    // a folder on its path does not exist. Failed: any other error, a file
    // that is not regular, or one larger than `maxBytes` (EFBIG); `error`
    // gets the errno value. With `noFollow` a symbolic link as the last part
    // of the path fails (ELOOP). `facts`, when given, describes the file read.
    static Result Read(const std::string& path, size_t maxBytes, bool noFollow, std::string* content, int* error,
                       Facts* facts = nullptr);
};

} // namespace QLPLATFORM
