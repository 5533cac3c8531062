#include "win-common/relay/RTTStatusText.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace QLCOMMON {

namespace {

constexpr std::string_view kClientTypeKey = "clientType=";
constexpr std::string_view kRttKey = "rttMsec=";

} // namespace

RTTStatusText::Client RTTStatusText::ClientOf(const std::string& status)
{
    const std::size_t key = status.find(kClientTypeKey);
    if (key == std::string::npos) {
        return Client::Unknown;
    }
    const std::string_view clientType = std::string_view(status).substr(key + kClientTypeKey.size());
    if (clientType.starts_with("ql-viewer")) {
        return Client::Viewer;
    }
    if (clientType.starts_with("ql-agent")) {
        return Client::Agent;
    }
    return Client::Unknown;
}

int64_t RTTStatusText::RttOf(const std::string& status)
{
    const std::size_t key = status.find(kRttKey);
    if (key == std::string::npos) {
        return 0;
    }
    const std::size_t begin = key + kRttKey.size();
    const std::size_t comma = status.find(',', begin);
    std::string_view text(status.data() + begin, (comma == std::string::npos ? status.size() : comma) - begin);
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int64_t value = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

} // namespace QLCOMMON
