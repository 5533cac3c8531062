#include "win-common/update/VerifyFileSigner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/err.h>

#include "tests/support/CodeSigner.h"
#include "tests/support/TempDir.h"
#include "win-common/error/WinErrors.h"
#include "win-common/text/StringUtils.h"

namespace {

using namespace QLCOMMON;
using QLTEST::CodeSigner;

const std::string kInstaller = "#!/bin/sh\necho installing\n" + std::string(70000, 'x') + "\n";

class VerifyFileSignerTest : public testing::Test {
protected:
    void Write(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    int32_t Verify(const std::array<uint8_t, 32>& pin) const
    {
        return VerifyFileSigner(StringUtils::StringToWstring(m_path.string()), pin.data(),
                                static_cast<uint32_t>(pin.size()));
    }

    QLTEST::TempDir m_dir;
    std::filesystem::path m_path = m_dir.Path() / "setup.run";
    std::filesystem::path m_signature = m_dir.Path() / "setup.run.p7s";
    CodeSigner m_signer;
};

TEST_F(VerifyFileSignerTest, TheSignatureOfThePinnedSignerOverEveryByteHolds)
{
    Write(m_path, kInstaller);
    Write(m_signature, m_signer.Sign(kInstaller));
    EXPECT_EQ(Verify(m_signer.Digest()), S_OK);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(VerifyFileSignerTest, EveryOtherSignatureIsRefusedWithItsReason)
{
    const CodeSigner stranger(CodeSigner::Usage::CodeSigning, "Someone Else");
    const CodeSigner serverOnly(CodeSigner::Usage::ServerAuthOnly);
    const CodeSigner noUsage(CodeSigner::Usage::NoExtension);
    const std::string good = m_signer.Sign(kInstaller);
    struct Case {
        const char* name;
        std::string installer;
        std::optional<std::string> signature; // none: no signature file
        std::array<uint8_t, 32> pin;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"no signature", kInstaller, std::nullopt, m_signer.Digest(), TRUST_E_NOSIGNATURE},
        {"empty signature", kInstaller, std::string(), m_signer.Digest(), TRUST_E_NOSIGNATURE},
        {"another signer", kInstaller, stranger.Sign(kInstaller), m_signer.Digest(), E_INVALIDARG},
        {"pin of another certificate", kInstaller, good, stranger.Digest(), E_INVALIDARG},
        {"file changed after signing", kInstaller + "tail", good, m_signer.Digest(), TRUST_E_BAD_DIGEST},
        {"file cut after signing", kInstaller.substr(0, 100), good, m_signer.Digest(), TRUST_E_BAD_DIGEST},
        {"signature over another file", kInstaller, m_signer.Sign("another file"), m_signer.Digest(),
         TRUST_E_BAD_DIGEST},
        {"two signers", kInstaller, m_signer.SignTogether(stranger, kInstaller), m_signer.Digest(), TRUST_E_FAIL},
        {"no codeSigning usage", kInstaller, serverOnly.Sign(kInstaller), serverOnly.Digest(), CERT_E_WRONG_USAGE},
        {"no extended key usage", kInstaller, noUsage.Sign(kInstaller), noUsage.Digest(), CERT_E_WRONG_USAGE},
        {"certificate not carried", kInstaller, m_signer.Sign(kInstaller, {.carryCertificate = false}),
         m_signer.Digest(), TRUST_E_NO_SIGNER_CERT},
        {"content inside, not detached", kInstaller, m_signer.Sign(kInstaller, {.detached = false}), m_signer.Digest(),
         TRUST_E_NOSIGNATURE},
        {"truncated", kInstaller, good.substr(0, good.size() - 10), m_signer.Digest(), TRUST_E_NOSIGNATURE},
        {"bytes after the signature", kInstaller, good + "x", m_signer.Digest(), TRUST_E_NOSIGNATURE},
        {"PEM instead of DER", kInstaller, CodeSigner::ToPem(good), m_signer.Digest(), TRUST_E_NOSIGNATURE},
        {"not a signature", kInstaller, std::string(300, '\x30'), m_signer.Digest(), TRUST_E_NOSIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_signature);
        Write(m_path, c.installer);
        if (c.signature) {
            Write(m_signature, *c.signature);
        }
        EXPECT_EQ(Verify(c.pin), c.result);
        // A refusal leaves nothing in the thread's OpenSSL error queue.
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST_F(VerifyFileSignerTest, FilesThatCannotBeReadAreRefused)
{
    const std::string good = m_signer.Sign(kInstaller);
    // No installer.
    Write(m_signature, good);
    EXPECT_EQ(Verify(m_signer.Digest()), HresultFromWin32(ERROR_FILE_NOT_FOUND));
    // A link in the installer's place is not followed, nor one in the signature's.
    const std::filesystem::path real = m_dir.Path() / "real.run";
    Write(real, kInstaller);
    std::filesystem::create_symlink(real, m_path);
    EXPECT_EQ(Verify(m_signer.Digest()), HresultFromWin32(ERROR_ACCESS_DENIED));
    std::filesystem::remove(m_path);
    Write(m_path, kInstaller);
    std::filesystem::remove(m_signature);
    Write(m_dir.Path() / "real.p7s", good);
    std::filesystem::create_symlink(m_dir.Path() / "real.p7s", m_signature);
    EXPECT_EQ(Verify(m_signer.Digest()), TRUST_E_NOSIGNATURE);
    // A folder in the installer's place.
    std::filesystem::remove(m_path);
    std::filesystem::create_directory(m_path);
    EXPECT_EQ(Verify(m_signer.Digest()), HresultFromWin32(ERROR_ACCESS_DENIED));
}

TEST_F(VerifyFileSignerTest, WrongPinSizeIsRefusedAndMissingArgumentsAreProgrammingErrors)
{
    Write(m_path, kInstaller);
    Write(m_signature, m_signer.Sign(kInstaller));
    const std::array<uint8_t, 32> pin = m_signer.Digest();
    const std::wstring path = StringUtils::StringToWstring(m_path.string());
    EXPECT_EQ(VerifyFileSigner(path, pin.data(), 20), E_INVALIDARG);
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { VerifyFileSigner(L"", pin.data(), 32); }), "file_name.empty() == true");
    EXPECT_EQ(message([&] { VerifyFileSigner(path, nullptr, 32); }), "finger_print == nullptr");
    EXPECT_EQ(message([&] { VerifyFileSigner(path, pin.data(), 0); }), "finger_print_size == 0");
}

} // namespace
