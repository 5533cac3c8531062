#include "platform/PacAnswer.h"

#include <cctype>

namespace QLPLATFORM {

namespace {

const char kBlanks[] = " \t\r\n";

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

std::string PacAnswer::ToProxyList(const std::string& answer)
{
    std::string list;
    size_t start = 0;
    while (start <= answer.size()) {
        size_t end = answer.find(';', start);
        if (end == std::string::npos) {
            end = answer.size();
        }
        const std::string entry = Trim(answer.substr(start, end - start));
        start = end + 1;
        const size_t blank = entry.find_first_of(kBlanks);
        const std::string keyword = Upper(entry.substr(0, blank));
        if (keyword == "DIRECT") {
            break;
        }
        if (keyword != "PROXY" && keyword != "HTTP") {
            continue;
        }
        const std::string address = blank == std::string::npos ? std::string() : Trim(entry.substr(blank));
        if (!address.empty()) {
            list += list.empty() ? address : ";" + address;
        }
    }
    return list;
}

} // namespace QLPLATFORM
