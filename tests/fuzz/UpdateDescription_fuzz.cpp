// Feeds arbitrary bytes as the update description that the update server
// answers with: the whole check runs against a stand-in for the network that
// hands the bytes over in blocks whose size the first byte picks, so the
// size limit, the cut at a zero byte, the description's reading, the version
// comparison and the log lines made of them are what is fuzzed. A check ends
// with one of its documented results; an entry it reports is this program's
// and newer than the running version.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agent/QLClientUpdater.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/IHttpClient.h"
#include "win-common/update/ClientUpdateInfo.h"
#include "win-common/util/Version.h"

namespace {

using namespace QLCOMMON;

constexpr wchar_t kRunning[] = L"2.1.0.20010";

class CannedDescription final : public IHttpClient {
public:
    int32_t Download(const std::string&, const ProxyInfo&, HttpDownloadCallback callback) override
    {
        for (size_t at = 0; at < m_body.size(); at += m_blockSize) {
            const std::string piece = m_body.substr(at, m_blockSize);
            if (const uint32_t result = callback(std::vector<unsigned char>(piece.begin(), piece.end()),
                                                 static_cast<int64_t>(m_body.size()))) {
                return static_cast<int32_t>(result);
            }
        }
        return S_OK;
    }

    std::string m_body;
    size_t m_blockSize = 1;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    auto http = std::make_shared<CannedDescription>();
    http->m_blockSize = 1 + data[0] % 64 * 64;
    http->m_body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

    QLClientUpdater updater(http);
    updater.SetAppName(L"tv-agent");
    updater.SetPlatform(L"linux-x86_64");
    updater.SetCurrentVersion(kRunning);
    updater.SetAutoUpdateUri(L"https://updates.example/app-info/main.json");
    ClientUpdateInfoItem item;
    const int32_t result = updater.CheckForUpdates(&item);
    if (result != S_OK && result != E_INVALIDARG && result != E_FAIL) {
        std::abort();
    }
    if (!item.IsEmpty()) {
        Version running;
        Version offered;
        if (result != S_OK || item.application != L"tv-agent" || item.platform != L"linux-x86_64" ||
            running.Parse(kRunning) != S_OK || offered.Parse(item.ver.c_str()) != S_OK ||
            offered.Compare(running) <= 0) {
            std::abort();
        }
    }

    // The description's reader alone, on the whole text with its zero bytes.
    ClientUpdateInfo info;
    const int32_t parsed = info.Parse(http->m_body);
    if (parsed != 0 && parsed != ClientUpdateInfo::kNotAnObject && parsed != ClientUpdateInfo::kEntryIncomplete) {
        std::abort();
    }
    return 0;
}
