#!/usr/bin/env python3
"""Writes the hostile image files of the reader tests into this directory.

Each file is under 1 KB and announces a picture it cannot hold: a header of
16384 x 16384 (the "16k" files) or 8192 x 8192 pixels (the "8k" files, inside
the readers' default side limit), followed by a few bytes of data or none.
The layouts follow the formats' public definitions: JPEG (ITU-T T.81),
PNG (ISO/IEC 15948), TIFF 6.0, JPEG 2000 codestream (ITU-T T.800), BMP
(BITMAPINFOHEADER), TGA 2.0 and DDS (DXT1/DXT5 surfaces). Run it again to
make them anew: the output does not change.
"""

import gzip
import struct
import zlib


def jpeg(side, scan_bytes):
    # Quantisation and Huffman tables need only be valid: one flat table of
    # each kind, every code of one length; 623 bytes before the scan data.
    out = b"\xff\xd8"
    out += b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
    for t in (0, 1):
        out += b"\xff\xdb" + struct.pack(">HB", 67, t) + bytes([16] * 64)
    out += b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, side, side, 3)
    out += bytes([1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1])
    dc = list(range(12))
    ac = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
    for cls_id in (0, 1):
        for cls, symbols, length in ((0, dc, 4), (1, ac, 8)):
            counts = [0] * 16
            counts[length - 1] = len(symbols)
            body = bytes([(cls << 4) | cls_id]) + bytes(counts) + bytes(symbols)
            out += b"\xff\xc4" + struct.pack(">H", 2 + len(body)) + body
    out += b"\xff\xda" + struct.pack(">HB", 12, 3) + bytes([1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0])
    return out + bytes((i * 37) & 0x7F for i in range(scan_bytes))


def png(side, pad_to):
    # An 8-bit RGBA header and an image stream that ends at once: no pixels.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
    tail = chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b"")
    text = b"Comment\0"
    text += b"x" * (pad_to - len(head) - len(tail) - 12 - len(text))
    return head + chunk(b"tEXt", text) + tail


def tiff(side, data_bytes):
    # Uncompressed 8-bit RGB in one strip whose byte count is the whole
    # picture; the file ends after data_bytes of it (191 bytes for 51).
    entries = [
        (256, 4, 1, side), (257, 4, 1, side), (258, 3, 3, 134), (259, 3, 1, 1), (262, 3, 1, 2),
        (273, 4, 1, 140), (277, 3, 1, 3), (278, 4, 1, side), (279, 4, 1, side * side * 3), (284, 3, 1, 1),
    ]
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack("<HH", value, 0) if kind == 3 and count == 1 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8)
    assert len(out) == 140
    return out + bytes(data_bytes)


def j2k(side, data_bytes):
    # A bare codestream of one tile, three 8-bit components, five levels of
    # the reversible transform; the tile's data is cut after data_bytes.
    out = b"\xff\x4f"
    siz = struct.pack(">HIIIIIIIIH", 0, side, side, 0, 0, side, side, 0, 0, 3) + bytes([7, 1, 1] * 3)
    out += b"\xff\x51" + struct.pack(">H", 2 + len(siz)) + siz
    cod = bytes([0, 0]) + struct.pack(">H", 1) + bytes([1, 5, 4, 4, 0, 1])
    out += b"\xff\x52" + struct.pack(">H", 2 + len(cod)) + cod
    qcd = bytes([0x40]) + bytes([8 << 3] * 16)
    out += b"\xff\x5c" + struct.pack(">H", 2 + len(qcd)) + qcd
    out += b"\xff\x90" + struct.pack(">HHIBB", 10, 0, 12 + 2 + 4096, 0, 1) + b"\xff\x93"
    return out + bytes([0x80] * data_bytes)


def bmp(side, data_bytes):
    stride = side * 3
    head = b"BM" + struct.pack("<IHHI", 54 + stride * side, 0, 0, 54)
    head += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, stride * side, 2835, 2835, 0, 0)
    return head + bytes(data_bytes)


def tga(side, rle, data_bytes):
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, side, side, 24, 0)
    # An RLE packet repeats one pixel 128 times: the least data there is.
    body = bytes([0xFF, 1, 2, 3]) * (data_bytes // 4) if rle else bytes(data_bytes)
    return head + body


def dds(side, four_cc, data_bytes):
    linear = (side // 4) * (side // 4) * (8 if four_cc == b"DXT1" else 16)
    head = b"DDS " + struct.pack("<7I", 124, 0x81007, side, side, linear, 0, 0) + bytes(44)
    head += struct.pack("<2I", 32, 0x4) + four_cc + bytes(20) + struct.pack("<I", 0x1000) + bytes(16)
    assert len(head) == 128
    return head + bytes(data_bytes)


def main():
    files = {
        "cut16k.jpg": jpeg(16384, 15),
        "cut8k.jpg": jpeg(8192, 15),
        "empty16k.png": png(16384, 143),
        "empty8k.png": png(8192, 143),
        "cut16k.tif": tiff(16384, 51),
        "cut8k.tif": tiff(8192, 51),
        "cut8k.jp2": j2k(8192, 100),
        "cut8k.bmp": bmp(8192, 200),
        "cut8k.tga": tga(8192, False, 200),
        "rle8k.tga": tga(8192, True, 400),
        "cut8k.dds": dds(8192, b"DXT1", 200),
        "small8k.dds.gz": gzip.compress(dds(8192, b"DXT5", 4096), mtime=0),
    }
    for name, data in files.items():
        assert len(data) < 1024, name
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
