#pragma once
// The text that the message dialog's copy button gives the support desk:
// thirteen numbered sections between a start and an end marker, in the
// program's language, with CR LF line ends. Built afresh from its sources on
// each click; a source that fails leaves its values "N/A", "OFF" or empty, and
// the text is always produced. Sources this system does not have (firewall
// profiles, antivirus products, the security centre) are named as such in one
// line each.

#include <cstdint>
#include <string>

#include "tray/DiagnosticsSources.h"

namespace QLCOMMON {
class SettingCommon;
}

namespace QLAGENTGUI {

class DiagnosticsText {
public:
    struct Inquiry {
        std::wstring message; // as the dialog holds it: ampersands doubled
        int32_t code = 0;
        std::wstring serviceVersion;
        std::string coreApiUri; // the login server's address
    };

    DiagnosticsText(const DiagnosticsSources& sources, QLCOMMON::SettingCommon& settings);

    std::wstring Build(const Inquiry& inquiry) const;

    // The adapters, MAC addresses and IP addresses texts, numbered from 1 and
    // leaving out adapters without a hardware address; false, the texts
    // untouched, when the list cannot be read.
    bool GetNetworkSettings(std::wstring& adapters, std::wstring& macs, std::wstring& addresses) const;

    // The program's own architecture as the support desk names it.
    static const wchar_t* ProgramArchitecture();

private:
    void AppendSection(std::wstring& text, int& number, int titleId, const std::wstring& body) const;
    void AppendInquirySection(std::wstring& text, int& number, const Inquiry& inquiry) const;
    void AppendCustomerSection(std::wstring& text, int& number, const Inquiry& inquiry) const;
    void AppendNetworkSections(std::wstring& text, int& number) const;
    void AppendOsSection(std::wstring& text, int& number) const;
    void AppendFirewallSection(std::wstring& text, int& number) const;
    void AppendAntivirusSection(std::wstring& text, int& number) const;
    void AppendHttpProxySection(std::wstring& text, int& number) const;
    void AppendInternetOptionsSection(std::wstring& text, int& number) const;
    void AppendWinHttpProxySection(std::wstring& text, int& number) const;
    void AppendBootTimeSection(std::wstring& text, int& number) const;
    void AppendSecurityCenterSection(std::wstring& text, int& number) const;

    DiagnosticsSources m_sources;
    QLCOMMON::SettingCommon& m_settings;
    std::wstring m_on;
    std::wstring m_off;
    std::wstring m_none;
};

} // namespace QLAGENTGUI
