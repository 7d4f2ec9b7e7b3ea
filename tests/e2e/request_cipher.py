"""The client's text cipher done with openssl's AES-128-ECB, so that the tests need no cipher
of their own: reading the field list of a request, writing stored values of config.ini."""

import os
import re
import subprocess
import urllib.parse

BUILD_DIR = os.path.dirname(os.path.dirname(os.environ.get("QUENDRIX_BIN", "")))


def appkey():
    """The shared key text the build was made with, from its generated header."""
    header = os.path.join(BUILD_DIR, "src", "generated", "ServiceConfig.h")
    with open(header, encoding="utf-8") as f:
        return re.search(r'appkey\[\] = "([^"]*)"', f.read()).group(1)


def _key(key_text):
    return key_text.encode("latin-1")[:16].ljust(16, b"\0").hex()


def encrypt(text, key_text):
    """Upper-case hexadecimal of the text's framed image: length, UTF-16 units, zero fill."""
    units = text.encode("utf-16-le")
    image = (len(units) // 2).to_bytes(2, "big") + units
    image += b"\0" * (-len(image) % 16)
    return subprocess.run(
        ["openssl", "enc", "-e", "-aes-128-ecb", "-nopad", "-K", _key(key_text)],
        input=image, capture_output=True, check=True).stdout.hex().upper()


def decrypt(hex_text, key_text):
    """The text of a cipher text: a 16-bit length, then UTF-16 code units, low byte first."""
    image = subprocess.run(
        ["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", _key(key_text)],
        input=bytes.fromhex(hex_text), capture_output=True, check=True).stdout
    length = int.from_bytes(image[:2], "big")
    return image[2:2 + 2 * length].decode("utf-16-le")


def fields(path, separator):
    """The fields of a request path such as /api/online.asp?str=<cipher text>."""
    query = urllib.parse.urlsplit(path).query
    return decrypt(query.split("=", 1)[1], appkey()).split(separator)
