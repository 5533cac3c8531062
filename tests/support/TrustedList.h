#pragma once
// A trusted list in the form the TLS pre-check takes: PEM texts ended by an empty
// text, for a check that trusts a test CA instead of the built-in roots.

#include <string>
#include <vector>

namespace QLTEST {

class TrustedList {
public:
    explicit TrustedList(std::vector<std::string> texts);
    TrustedList(const TrustedList&) = delete;
    TrustedList& operator=(const TrustedList&) = delete;

    const char* const* Get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<const char*> m_pointers;
};

} // namespace QLTEST
