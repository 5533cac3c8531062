#include "win-common/update/VerifyFileSigner.h"

#include <memory>
#include <stdexcept>
#include <system_error>

#include <openssl/bio.h>

#include "platform/FileReader.h"
#include "platform/RegularFile.h"
#include "win-common/error/WinErrors.h"
#include "win-common/text/StringUtils.h"
#include "win-common/update/DetachedSignature.h"

namespace QLCOMMON {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

int32_t FileError(int error)
{
    return HresultFromWin32(error == static_cast<int>(std::errc::no_such_file_or_directory) ? ERROR_FILE_NOT_FOUND
                                                                                            : ERROR_ACCESS_DENIED);
}

} // namespace

int32_t VerifyFileSigner(const std::wstring& file_name, const uint8_t* finger_print, uint32_t finger_print_size)
{
    if (file_name.empty()) {
        throw std::invalid_argument("file_name.empty() == true");
    }
    if (finger_print == nullptr) {
        throw std::invalid_argument("finger_print == nullptr");
    }
    if (finger_print_size == 0) {
        throw std::invalid_argument("finger_print_size == 0");
    }
    const std::string path = StringUtils::WstringToString(file_name);
    QLPLATFORM::RegularFile file;
    if (const int error = file.Open(path)) {
        return FileError(error);
    }
    std::string signature;
    int error = 0;
    if (QLPLATFORM::FileReader::Read(path + ".p7s", DetachedSignature::kMaxBytes, true, &signature, &error) !=
        QLPLATFORM::FileReader::Result::Read) {
        return TRUST_E_NOSIGNATURE;
    }
    const std::unique_ptr<BIO, BioFree> content(BIO_new_fd(file.Descriptor(), BIO_NOCLOSE));
    if (!content) {
        return E_OUTOFMEMORY;
    }
    return DetachedSignature::Verify(content.get(), signature, finger_print, finger_print_size);
}

} // namespace QLCOMMON
