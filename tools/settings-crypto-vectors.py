#!/usr/bin/python3
"""Produces the test vectors of the settings file's encryption and of the
password-change decryption with tools independent of our code: Python's
hashlib and Debian's python3-cryptography, cross-checked against the openssl
command line where it can express the cipher.

Run with Debian's interpreter (apt-get install python3-cryptography):
    /usr/bin/python3 tools/settings-crypto-vectors.py
and paste the output into tests/support/SettingsCryptoVectors.h (used by
the settings tests of tests/settings and tests/agent).
The key texts are the build defaults of the top CMakeLists."""

import base64
import hashlib
import subprocess

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

AES_KEY_TEXT = b"pqhzrtwxbvnyklsd"
LEGACY_XOR = 90
LEGACY_TEXTS = [
    b"qa4B0VOHXbBolLs3ThPc1FSqSbWmsGfBvyPI7",
    b"y1lIm5oYEKDeM0MxPr6HbADztLUY",
    b"GP69Jyxp7DvFiRm9DCwJ64b",
    b"xhg1DeLUA3Lv01jbihaKVoruIbjmvdqov2fyh3YiVsI",
]


def pkcs7(data):
    padder = padding.PKCS7(128).padder()
    return padder.update(data) + padder.finalize()


def openssl_enc(cipher, key, iv, data):
    args = ["openssl", "enc", "-" + cipher, "-nosalt", "-K", key.hex()]
    if iv is not None:
        args += ["-iv", iv.hex()]
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def item_stored_form(plain, key=AES_KEY_TEXT):
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    ciphertext = encryptor.update(pkcs7(plain)) + encryptor.finalize()
    assert ciphertext == openssl_enc("aes-128-ecb", key, None, plain)
    return base64.b64encode(ciphertext).decode().replace("=", "?")


def evp_bytes_to_key_sha256(data, salt, count, key_len, iv_len):
    out, block = b"", b""
    while len(out) < key_len + iv_len:
        block = hashlib.sha256(block + data + salt).digest()
        for _ in range(count - 1):
            block = hashlib.sha256(block).digest()
        out += block
    return out[:key_len], out[key_len:key_len + iv_len]


def xor_into(work, offset, text):
    if len(work) < offset + len(text):
        work.extend(b"\0" * (offset + len(text) - len(work)))
    for i, b in enumerate(text):
        work[offset + i] ^= b


def legacy_key(salt):
    t1, t2, t3, t4 = LEGACY_TEXTS
    work = bytearray(t1) + b"\0" * (max(len(t1), len(t2)) - len(t1))
    xor_into(work, 0, t2)
    work += hashlib.sha1(bytes(work)).digest()
    xor_into(work, max(len(work) - len(t3), 0), t3)
    xor_into(work, 0, t4)
    mixed = hashlib.sha256(hashlib.sha256(salt).digest() + bytes(work)).digest()
    return evp_bytes_to_key_sha256(mixed, salt, 3, 16, 16)


def legacy_block(salt, plain):
    key, iv = legacy_key(salt)
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    ciphertext = encryptor.update(pkcs7(plain)) + encryptor.finalize()
    assert ciphertext == openssl_enc("aes-128-cbc", key, iv, plain)
    return base64.b64encode(salt + ciphertext).decode()


def legacy_password(text):
    return base64.b64encode(bytes(b ^ LEGACY_XOR for b in text)).decode()


def password_change(old, new, salt, iv, iterations=40000):
    key = hashlib.pbkdf2_hmac("sha256", old, salt, iterations, 32)
    sealed = AESGCM(key).encrypt(iv, new, None)  # ciphertext followed by the 16-byte tag
    return base64.b64encode(salt + iv + sealed).decode()


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    print("// Stored forms of encrypted items under the default key text.")
    for name, plain in [("kItemShort", b"p"), ("kItemPassword", b"secret-password"),
                        ("kItem16Bytes", b"0123456789abcdef"), ("kItemUtf8", "пароль-パス".encode())]:
        print(f"inline constexpr char {name}[] = {c_string(item_stored_form(plain))};")
    print(f"inline constexpr char kItemOtherKey[] = {c_string(item_stored_form(b'secret-password', b'0123456789ABCDEF'))};")

    salt = bytes(range(1, 9))
    key, iv = legacy_key(salt)
    print("// Legacy block key material for the salt 01..08.")
    print(f"inline constexpr char kLegacyKeyHex[] = {c_string(key.hex())};")
    print(f"inline constexpr char kLegacyIvHex[] = {c_string(iv.hex())};")
    lines = ("Name = legacy-user\r\n"
             f"Pass = {legacy_password(b'old-secret')}\r\n"
             f"HttpProxyPass = {legacy_password(b'proxy-secret')}\n"
             "HttpUseProxyAuth = 1\n"
             "HttpProxyHost = proxy.example\n"
             "HttpUseManualProxySetup = 0\n"
             "LogLevel = 3\n").encode() + b"\0ignored after the zero byte"
    block = legacy_block(salt, lines)
    print("// A legacy block (salt 01..08) setting Name, Pass, HttpProxyPass,")
    print("// HttpUseProxyAuth, HttpProxyHost, HttpUseManualProxySetup 0 and LogLevel 3.")
    print(f"inline constexpr char kLegacyBlock[] = {c_string(block)};")
    print(f"inline constexpr char kLegacyPasswordForm[] = {c_string(legacy_password(b'old-secret'))};")

    salt = bytes(range(32))
    iv = bytes(range(100, 112))
    print("// New passwords sealed under the old password \"old-secret\" (40000 iterations).")
    print(f"inline constexpr char kChangeToNew[] = {c_string(password_change(b'old-secret', 'new-secret-ü'.encode(), salt, iv))};")
    print(f"inline constexpr char kChangeToEmpty[] = {c_string(password_change(b'old-secret', b'', salt, iv))};")


if __name__ == "__main__":
    main()
