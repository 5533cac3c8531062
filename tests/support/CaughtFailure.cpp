#include "tests/support/CaughtFailure.h"

#include <gtest/gtest.h>

#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"

namespace QLTEST {

CaughtFailure CaughtFailure::Of(const std::function<void()>& call)
{
    std::optional<CaughtFailure> caught = IfThrown(call);
    if (!caught) {
        ADD_FAILURE() << "nothing was thrown";
        return CaughtFailure();
    }
    return *caught;
}

std::optional<CaughtFailure> CaughtFailure::IfThrown(const std::function<void()>& call)
{
    CaughtFailure caught;
    try {
        call();
        return std::nullopt;
    } catch (const QLCOMMON::QLException& e) {
        caught.id = e.GetId();
        caught.text = e.GetText();
    } catch (const QLCOMMON::Exception& e) {
        caught.code = e.GetCode();
        caught.detail = e.what();
        caught.value = e.GetValue();
    }
    return caught;
}

std::string CaughtFailure::Describe() const
{
    if (code == nullptr) {
        return "QLException " + std::to_string(id);
    }
    return std::string(code) + " value " + std::to_string(value);
}

} // namespace QLTEST
