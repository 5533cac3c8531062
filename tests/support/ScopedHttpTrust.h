#pragma once
// Makes every HTTP exchange of the process trust exactly the given CA
// certificates (PEM) for the life of the object, then puts the default
// (the system's CA bundle) back.

#include <string>

namespace QLTEST {

class ScopedHttpTrust {
public:
    explicit ScopedHttpTrust(const std::string& caPem);
    ~ScopedHttpTrust();
    ScopedHttpTrust(const ScopedHttpTrust&) = delete;
    ScopedHttpTrust& operator=(const ScopedHttpTrust&) = delete;
};

} // namespace QLTEST
