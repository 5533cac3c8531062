#pragma once
// Vectors made by tools/settings-crypto-vectors.py with Python's hashlib, Debian's
// python3-cryptography and the openssl command line, not by our own code.

namespace QLTEST {

// Stored forms of encrypted items under the default key text.
inline constexpr char kItemShort[] = "BjxYw7heDDp7szrxFzSSRQ??";
inline constexpr char kItemPassword[] = "hTWs11nfTOm1CKp0JmxYHg??";
inline constexpr char kItem16Bytes[] = "38AX5x+8XU//4OjKtceI3H2+qhdbvPuYQdQcYeDs8Lo?";
inline constexpr char kItemUtf8[] = "8uYKlxL5ivbPS4spiZtcjV7n/AT+kXT1m764mzUSIGw?";
inline constexpr char kItemOtherKey[] = "6jLhsiFTOSPy13K5j6hxmw??";
// Legacy block key material for the salt 01..08.
inline constexpr char kLegacyKeyHex[] = "c0b17bf343c7d1c0e41df95982c10f81";
inline constexpr char kLegacyIvHex[] = "6e156a8e4265627c4eba94e6214d0bbc";
// A legacy block (salt 01..08) setting Name, Pass, HttpProxyPass,
// HttpUseProxyAuth, HttpProxyHost, HttpUseManualProxySetup 0 and LogLevel 3.
inline constexpr char kLegacyBlock[] =
    "AQIDBAUGBwg21jvZtCj9wqLS1vPZvADTu+VJmVFxBV6qLq8JSJWy7ubldfbmmTZXbVXwF1IpfInvANqoLzh+m0HI4fCnm2YjUG1JlsZvlwgHdi2acle37RJpLVFKztqxPSsQ8vYJY08uwGUrtezP6w7VMExyTYAi0sSvj2XLDDHvdJIdOa8On8l3WLvhxj4OGRgWphLq6e4Q+ztP3CWecshyRC4JdEFWpCv0djThqKjUYvPdO6QrdVTLPJUrny+anX68G8E8AFyMchStOACvowb2BOJuXEp7";
inline constexpr char kLegacyPasswordForm[] = "NTY+dyk/OSg/Lg==";
// New passwords sealed under the old password "old-secret" (40000 iterations).
inline constexpr char kChangeToNew[] =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9kZWZnaGlqa2xtbm/kAGZPRxa9fpyVn7LXBGNY4Fhxco+Pg2WRbgUf0w==";
inline constexpr char kChangeToEmpty[] =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9kZWZnaGlqa2xtbm8Fi5T9tWnstR3aBUSMFGag";

} // namespace QLTEST
