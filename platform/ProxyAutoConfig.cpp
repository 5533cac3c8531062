#include "platform/ProxyAutoConfig.h"

#include <climits>
#include <unistd.h>

#include "platform/PacAnswer.h"
#include "platform/PacEvaluator.h"
#include "platform/PacScriptFetcher.h"

namespace QLPLATFORM {

namespace {

std::string BesideProgram(const char* name)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return name;
    }
    std::string folder(path, static_cast<size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    return folder + name;
}

std::string& HelperPath()
{
    static std::string path = BesideProgram("tv_agent_pac");
    return path;
}

ProxyAutoConfig::Limits& DefaultLimits()
{
    static ProxyAutoConfig::Limits limits;
    return limits;
}

} // namespace

ProxyAutoConfig::ProxyAutoConfig() : ProxyAutoConfig(HelperPath(), DefaultLimits())
{
}

ProxyAutoConfig::ProxyAutoConfig(std::string helperPath, const Limits& limits)
    : m_helperPath(std::move(helperPath)), m_limits(limits)
{
}

void ProxyAutoConfig::SetHelperPath(std::string path)
{
    HelperPath() = std::move(path);
}

void ProxyAutoConfig::SetDefaultLimits(const Limits& limits)
{
    DefaultLimits() = limits;
}

ProxyAutoConfig::Result ProxyAutoConfig::FindProxyForUrl(const std::string& scriptUrl, const std::string& url,
                                                         const std::string& host) const
{
    Result result;
    std::string script;
    result.status = PacScriptFetcher(m_limits.fetchTimeout, m_limits.maxScriptBytes).Fetch(scriptUrl, script);
    std::string answer;
    if (result.status == PacStatus::Ok) {
        result.status = PacEvaluator(m_helperPath, m_limits.evaluationLimit).Evaluate(script, url, host, answer);
    }
    if (result.status == PacStatus::Ok) {
        result.proxyList = PacAnswer::ToProxyList(answer);
    }
    return result;
}

} // namespace QLPLATFORM
