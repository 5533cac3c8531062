#pragma once
// The process's environment variables, which libraries the programs load (gRPC,
// libcurl) read for their own settings.

namespace QLPLATFORM {

class ProcessEnvironment {
public:
    // Both fail only for a name that is empty or holds "=", or when memory runs
    // out; the programs pass constant names.
    static void Set(const char* name, const char* value);
    static void Unset(const char* name);
};

} // namespace QLPLATFORM
