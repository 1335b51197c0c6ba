#!/usr/bin/python3
"""Writes vectors.json: expected results of the client's cryptography,
computed with the `cryptography` package (Debian python3-cryptography) and
sharing no code with the client.

    /usr/bin/python3 make_vectors.py > vectors.json

RSA keys, nonces and OAEP padding are random, so every run writes different
(equally valid) vectors; the checked-in file is one such run.
"""

import base64
import json
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes, hmac, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def b64(data):
    return base64.b64encode(data).decode("ascii")


def sha256(data):
    digest = hashes.Hash(hashes.SHA256())
    digest.update(data)
    return digest.finalize()


def hmac_sha256(key, message):
    mac = hmac.HMAC(key, hashes.SHA256())
    mac.update(message)
    return mac.finalize()


def magnitude(number):
    return number.to_bytes(max(1, (number.bit_length() + 7) // 8), "big")


def sha256_vectors():
    messages = [b"", b"abc", "密钥 ✓".encode(), bytes(range(256)) * 4]
    return [{"message_hex": m.hex(), "digest_hex": sha256(m).hex()} for m in messages]


def hmac_vectors():
    cases = [
        (b"", b""),
        (b"key", b"The quick brown fox jumps over the lazy dog"),
        (os.urandom(32), os.urandom(100)),
        (os.urandom(100), b"a key longer than one block is hashed first"),
    ]
    return [{"key_hex": k.hex(), "message_hex": m.hex(), "mac_hex": hmac_sha256(k, m).hex()} for k, m in cases]


def gcm_vectors():
    out = []
    for plaintext in [b"", b"{\"a\":\"user.info\"}", os.urandom(1000)]:
        key, nonce = os.urandom(32), os.urandom(12)
        sealed = AESGCM(key).encrypt(nonce, plaintext, None)
        out.append({
            "key_hex": key.hex(), "nonce_hex": nonce.hex(), "plaintext_hex": plaintext.hex(),
            "ciphertext_hex": sealed[:-16].hex(), "tag_hex": sealed[-16:].hex(),
        })
    return out


def rsa_vector():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    numbers = key.private_numbers()
    public = numbers.public_numbers
    fields = [public.n, numbers.d, numbers.p, numbers.q]
    private_text = b64(b"".join(struct.pack(">I", len(magnitude(x))) + magnitude(x) for x in fields))
    spki = key.public_key().public_bytes(serialization.Encoding.DER,
                                          serialization.PublicFormat.SubjectPublicKeyInfo)
    pkcs1 = key.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.PKCS1)
    oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
    messages = [os.urandom(32), b""]
    return {
        "n_hex": magnitude(public.n).hex(), "e_hex": magnitude(public.e).hex(),
        "d_hex": magnitude(numbers.d).hex(), "p_hex": magnitude(numbers.p).hex(),
        "q_hex": magnitude(numbers.q).hex(),
        "spki_base64": b64(spki), "pkcs1_base64": b64(pkcs1), "private_key_text": private_text,
        "oaep": [{"plaintext_hex": m.hex(), "ciphertext_base64": b64(key.public_key().encrypt(m, oaep))}
                 for m in messages],
    }


def storage_key(pieces, pass_phrase):
    key = sha256(":".join(pieces).encode())
    for i in range(10000):
        key = hmac_sha256(key, f"{i}:{pass_phrase}".encode())
    return key


def stored_value(key, iv, value):
    plain = value.encode()
    stream = b"".join(hmac_sha256(key, iv + struct.pack(">I", b)) for b in range(len(plain) // 32 + 1))
    cipher = bytes(p ^ s for p, s in zip(plain, stream))
    return "ENC:" + b64(iv + cipher + hmac_sha256(key, iv + cipher))


def storage_vectors():
    pass_phrase = "Solvane.SecureStorage.Key.v1.0"
    cases = [
        [pass_phrase, "build-host", "macos", "Debian GNU/Linux 12", "/home/user"],
        [pass_phrase, "macos"],
    ]
    keys = [{"pieces": p, "pass_phrase": pass_phrase, "key_hex": storage_key(p, pass_phrase).hex()} for p in cases]
    key = bytes.fromhex(keys[0]["key_hex"])
    values = ["", "token-123", "会话令牌 " * 9 + "end"]
    stored = []
    for value in values:
        iv = os.urandom(16)
        stored.append({"iv_hex": iv.hex(), "value": value, "stored": stored_value(key, iv, value)})
    return {"keys": keys, "values": stored}


json.dump({
    "sha256": sha256_vectors(),
    "hmac_sha256": hmac_vectors(),
    "aes_256_gcm": gcm_vectors(),
    "rsa": rsa_vector(),
    "storage": storage_vectors(),
}, sys.stdout, indent=1, ensure_ascii=False)
sys.stdout.write("\n")
