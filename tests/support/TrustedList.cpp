#include "tests/support/TrustedList.h"

namespace QLTEST {

TrustedList::TrustedList(std::vector<std::string> texts) : m_texts(std::move(texts))
{
    for (const std::string& text : m_texts) {
        m_pointers.push_back(text.c_str());
    }
    m_pointers.push_back("");
}

} // namespace QLTEST
