// Feeds arbitrary bytes as a message the service sends for the dialog (UTF-8,
// up to the first NUL) and a proxy server value (the rest): the dialog's cut
// into title, body and link, the link's address and the diagnostics text that
// quotes both never fail, and the parts stay pieces of the message.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/DiagnosticsFixture.h"
#include "tray/DiagnosticsText.h"
#include "tray/MessageParts.h"
#include "tray/Setting.h"
#include "win-common/text/UnicodeCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    std::wstring message;
    std::wstring proxy;
    try {
        message = QLCOMMON::UnicodeCodec::FromUtf8(input.substr(0, cut));
        proxy = cut == std::string::npos ? std::wstring() : QLCOMMON::UnicodeCodec::FromUtf8(input.substr(cut + 1));
    } catch (const std::exception&) {
        return 0;
    }
    const QLAGENTGUI::MessageParts parts = QLAGENTGUI::MessageParts::Split(message);
    if (!parts.link.empty() && message.find(parts.link) == std::wstring::npos) {
        std::abort();
    }
    if (const std::optional<std::wstring> url = QLAGENTGUI::MessageParts::LinkTarget(parts.link)) {
        if (url->rfind(L"http://", 0) != 0 && url->rfind(L"https://", 0) != 0) {
            std::abort();
        }
    }
    QLAGENTGUI::DiagnosticsSources sources = QLTEST::FixtureSources();
    QLAGENTGUI::InternetProxyValues values;
    values.proxyEnable = 1;
    values.proxyServer = proxy;
    sources.proxy = std::make_shared<QLTEST::FixedProxy>(values, proxy);
    QLAGENTGUI::Setting settings;
    const std::wstring text = QLAGENTGUI::DiagnosticsText(sources, settings)
                                  .Build({QLAGENTGUI::MessageParts::EscapeAmpersands(message), 1, L"1.0", "https://h"});
    if (text.find(L"13. ") == std::wstring::npos) {
        std::abort();
    }
    return 0;
}
