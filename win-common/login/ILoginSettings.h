#pragma once
// The settings a login reads, and writes back, while it runs. Each call reads
// the value as it stands at that moment (the tray programs may change any of
// them at any time), under the settings' own lock; the values of one call are
// read together. While the process has no settings every call gives its
// default: empty texts, 0 and false, and nothing is stored.

#include <cstdint>
#include <string>

namespace QLCOMMON {

class ILoginSettings {
public:
    // The application's facts that a login carries.
    struct Application {
        std::string edition; // AppEdition
        std::string version; // AppVersion
        std::string type;    // AppType
    };

    virtual ~ILoginSettings() = default;

    // False while the process has no settings: a login then fails at once.
    virtual bool Exists() = 0;
    // The account: Name and Pass.
    virtual std::string Name() = 0;
    virtual std::string Password() = 0;
    // Replaces Pass (a password sync); Save writes it to the file.
    virtual void SetPassword(const std::string& password) = 0;
    // QLCoreAPIUri, the login server's base address.
    virtual std::string CoreApiUri() = 0;
    // QLGatewayUri: a gateway that replaces the one the login server names.
    virtual std::string GatewayUri() = 0;
    // The language of the login server's texts ("en", "ja") and of the
    // message table (0 English, 1 Japanese).
    virtual std::wstring LanguageCode() = 0;
    virtual uint32_t LanguageIndex() = 0;
    // EnableSSLErrCancel: a certificate problem is put to the user.
    virtual bool EnableSslErrCancel() = 0;
    virtual Application ReadApplication() = 0;
    // Writes the settings to their file; false when nothing was written.
    virtual bool Save() = 0;
};

} // namespace QLCOMMON
