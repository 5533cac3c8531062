#include "tests/support/CaughtFailure.h"

#include <gtest/gtest.h>

#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"

namespace QLTEST {

CaughtFailure CaughtFailure::Of(const std::function<void()>& call)
{
    CaughtFailure caught;
    try {
        call();
        ADD_FAILURE() << "nothing was thrown";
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

} // namespace QLTEST
