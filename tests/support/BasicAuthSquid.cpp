#include "tests/support/BasicAuthSquid.h"

namespace QLTEST {

namespace {

std::vector<HttpProxyServer::Credentials> SquidAccounts()
{
    std::vector<HttpProxyServer::Credentials> accounts;
    for (const BasicAuthSquid::Account& account : BasicAuthSquid::Accounts()) {
        accounts.push_back({account.user, account.password});
    }
    return accounts;
}

} // namespace

const std::vector<BasicAuthSquid::Account>& BasicAuthSquid::Accounts()
{
    static const std::vector<Account> accounts = {
        {"escape %41 in the password", "pct41", "Px%41q"},
        {"escape %e2 and a blank in the password", "pcte2", "Px%e2 e!7q"},
        {"lone percent signs", "per%cent", "100%"},
        {"escape %41 in the user name", "us%41er", "plain-1"},
        {"blanks", "ann smith", "two words here"},
        {"at signs", "ann@corp.example", "p@ss@"},
        {"colons in the password", "colonpw", ":pa:ss:"},
        {"UTF-8 text", "j\xc3\xbcrgen", "p\xc3\xa4sswort \xe2\x9c\x93"},
        {"every kind at once", "a%2F b@c", "%e2%41 :@/?#\\\"'&=+\xc3\xa9%"},
    };
    return accounts;
}

BasicAuthSquid::Account BasicAuthSquid::ColonInUserName()
{
    return {"colon in the user name", "domain:user", "pw-1"};
}

BasicAuthSquid::BasicAuthSquid() : m_squid(HttpProxyServer::Kind::Squid, SquidAccounts())
{
}

QLCOMMON::ProxyInfo BasicAuthSquid::Proxy(const Account& account) const
{
    QLCOMMON::ProxyInfo proxy;
    proxy.Parse(m_squid.Address(), -1);
    proxy.user = account.user;
    proxy.password = account.password;
    return proxy;
}

} // namespace QLTEST
