#include "win-common/settings/CfgKeys.h"

#include <cstring>
#include <set>
#include <sstream>

#include "generated/QLBuildDefaults.h"
#include "platform/AsciiText.h"
#include "platform/FileReader.h"
#include "platform/ThisProcess.h"
#include "win-common/settings/SettingCommon.h"

namespace QLCOMMON {

namespace {

constexpr size_t kMaxKeyFileBytes = 4096;

template <size_t N>
std::string Literal(const char (&text)[N])
{
    return std::string(text, N - 1);
}

bool ParseByte(const std::string& text, uint8_t* value)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int number = std::stoi(text);
    if (number > 255) {
        return false;
    }
    *value = static_cast<uint8_t>(number);
    return true;
}

} // namespace

bool CfgKeys::ParseSignerDigest(const std::string& text, SignerDigest* digest)
{
    if (text.size() != 2 * kSignerDigestSize) {
        return false;
    }
    SignerDigest read{};
    for (size_t i = 0; i < kSignerDigestSize; ++i) {
        const int high = QLPLATFORM::AsciiText::HexDigit(text[2 * i]);
        const int low = QLPLATFORM::AsciiText::HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        read[i] = static_cast<uint8_t>(high * 16 + low);
    }
    *digest = read;
    return true;
}

CfgKeys::CfgKeys()
    : m_aes_key_text(Literal(QL_DEFAULT_SETTINGS_AES_KEY_TEXT)),
      m_legacy_password_xor(QL_DEFAULT_LEGACY_PASSWORD_XOR), m_legacy_key_texts{Literal(QL_DEFAULT_LEGACY_KEY_TEXT_1),
                                                                                Literal(QL_DEFAULT_LEGACY_KEY_TEXT_2),
                                                                                Literal(QL_DEFAULT_LEGACY_KEY_TEXT_3),
                                                                                Literal(QL_DEFAULT_LEGACY_KEY_TEXT_4)}
{
    // The build checked the default's form.
    ParseSignerDigest(QL_DEFAULT_UPDATE_SIGNER_SHA256, &m_update_signer_sha256);
}

bool CfgKeys::Load(const std::string& path, std::string* problem)
{
    std::string content;
    int error = 0;
    QLPLATFORM::FileReader::Facts facts;
    switch (QLPLATFORM::FileReader::Read(path, kMaxKeyFileBytes, true, &content, &error, &facts)) {
    case QLPLATFORM::FileReader::Result::Missing:
        return true;
    case QLPLATFORM::FileReader::Result::Failed:
        *problem = std::string("key file cannot be read: ") + std::strerror(error);
        return false;
    case QLPLATFORM::FileReader::Result::Read:
        break;
    }
    if ((facts.owner != 0 && facts.owner != QLPLATFORM::ThisProcess::EffectiveUser()) || facts.OpenBeyondOwner()) {
        *problem = "key file must belong to root and be readable by its owner only (mode 0600)";
        return false;
    }

    CfgKeys read(*this);
    std::set<std::string> seen;
    std::istringstream lines(content);
    std::string text;
    while (ReadCfgLine(lines, &text)) {
        const CfgLine line = SettingCommon::ParseLine(text);
        if (line.key.empty() && line.value.empty()) {
            continue;
        }
        if (!seen.insert(line.key).second) {
            *problem = "key file names " + line.key + " twice";
            return false;
        }
        bool valid = false;
        if (line.key == "SettingsAesKeyText") {
            valid = line.value.size() == kAesKeySize;
            read.m_aes_key_text = line.value;
        } else if (line.key == "UpdateSignerSha256") {
            valid = ParseSignerDigest(line.value, &read.m_update_signer_sha256);
        } else if (line.key == "LegacyPasswordXor") {
            valid = ParseByte(line.value, &read.m_legacy_password_xor);
        } else {
            for (size_t i = 0; i < kLegacyKeyTextSizes.size(); ++i) {
                if (line.key == "LegacyKeyText" + std::to_string(i + 1)) {
                    valid = line.value.size() == kLegacyKeyTextSizes[i];
                    read.m_legacy_key_texts[i] = line.value;
                }
            }
        }
        if (!valid) {
            *problem = "key file line " + line.key + " is unknown or has a value of the wrong form";
            return false;
        }
    }
    *this = std::move(read);
    return true;
}

} // namespace QLCOMMON
