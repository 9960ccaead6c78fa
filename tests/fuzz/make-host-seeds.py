#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_vst3_state and fuzz_lv2_state from states
saved by a built varnelle-render: one per factory preset, plus the damaged
forms that once crashed or hung a host.

    tests/fuzz/make-host-seeds.py BUILD_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
render = os.path.join(sys.argv[1], "tools", "render", "varnelle-render")
magic = b"JUCEPrivateData"
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def lv2_text(blob):
    """The framework's MemoryBlock::toBase64Encoding: size, '.', 6 bits a digit from the lowest bit up."""
    bits = int.from_bytes(blob, "little")
    digits = (len(blob) * 8 + 5) // 6
    return (str(len(blob)) + "." + "".join(alphabet[(bits >> (6 * i)) & 63] for i in range(digits))).encode() + b"\0"


def container(state):
    private = struct.unpack("<Q", state[-len(magic) - 8:-len(magic)])[0]
    return state[:len(state) - len(magic) - 16 - private]


def trailer(blob, private):
    return blob + bytes(8) + private + struct.pack("<Q", len(private)) + magic


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


presets = [line.strip() for line in subprocess.run([render, "--list-presets"], capture_output=True, text=True, check=True).stdout.splitlines() if line.strip()]
with tempfile.TemporaryDirectory() as tmp:
    for number, preset in enumerate(presets, 1):
        path = os.path.join(tmp, "state")
        subprocess.run([render, "--quiet", "--preset", preset, "--save-state", path], check=True)
        state = open(path, "rb").read()
        name = "preset-%02d" % number
        write("fuzz_vst3_state", name, b"\0" + state)
        write("fuzz_lv2_state", name, lv2_text(container(state)))

good = state
blob = container(good)
private = good[len(blob) + 8:-len(magic) - 8]
flipped = bytearray(good)
flipped[len(flipped) - 17] ^= 1
write("fuzz_vst3_state", "length-bit-flipped", b"\0" + bytes(flipped))
write("fuzz_vst3_state", "private-tree-nested-deep", b"\0" + trailer(blob, b"a\0\0\x01\x01" * 100 + b"a\0\0\0"))
write("fuzz_vst3_state", "private-tree-claiming-max-count", b"\0" + trailer(blob, magic + b"\0\x04\xff\xff\xff\x7f"))
write("fuzz_vst3_state", "without-trailer", b"\0" + blob)
for name, text in [("plain", "440"), ("with-unit", "440 ms"), ("exponent-of-many-digits", "1e99999999999"),
                   ("switch", "On"), ("choice", "1/8 D")]:
    write("fuzz_vst3_state", "text-" + name, b"\1" + text.encode("utf-16-le"))
write("fuzz_vst3_state", "text-high-surrogate-at-end", b"\1" + "440".encode("utf-16-le") + b"\x00\xd8")
base64 = lv2_text(blob)[lv2_text(blob).index(b".") + 1:]
for name, size in [("negative-size", b"-5."), ("huge-size", b"99999999999999999999."), ("size-0", b"0."), ("size-10", b"10.")]:
    write("fuzz_lv2_state", name, size + base64)
write("fuzz_lv2_state", "no-dot", str(len(blob)).encode() + base64)
