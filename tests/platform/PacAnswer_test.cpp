#include "platform/PacAnswer.h"

#include <gtest/gtest.h>

namespace {

struct AnswerCase {
    const char* answer;
    const char* list;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << '"' << c.answer << '"';
}

class PacAnswerToProxyList : public testing::TestWithParam<AnswerCase> {};

TEST_P(PacAnswerToProxyList, KeepsHttpProxiesInOrderUpToDirect)
{
    EXPECT_EQ(QLPLATFORM::PacAnswer::ToProxyList(GetParam().answer), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacAnswerToProxyList,
    testing::Values(AnswerCase{"DIRECT", ""}, AnswerCase{"", ""}, AnswerCase{"PROXY 10.0.0.1:3128", "10.0.0.1:3128"},
                    AnswerCase{"PROXY a:1; PROXY b:2", "a:1;b:2"}, AnswerCase{"HTTP a:1;PROXY   b:2  ;", "a:1;b:2"},
                    AnswerCase{"proxy a:1; Direct; PROXY b:2", "a:1"}, AnswerCase{"DIRECT; PROXY a:1", ""},
                    AnswerCase{"SOCKS s:1; SOCKS5 t:2; HTTPS h:3; PROXY a:1", "a:1"},
                    AnswerCase{"PROXY [::1]:3128", "[::1]:3128"}, AnswerCase{"undefined", ""},
                    AnswerCase{"PROXY; PROXY  ; QUIC q:1; PROXY\ta:1", "a:1"}));

} // namespace
