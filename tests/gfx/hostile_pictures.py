#!/usr/bin/env python3
"""Hostile pictures for qximg: makes a corpus of small files that claim huge pictures, demand endless work
or are no files at all, runs qximg on each under a memory limit and checks that every run ends with a
clear error (exit 3, one line on standard error saying why) or with the right picture.

Usage: hostile_pictures.py --qximg PATH --work DIR [--sanitized]
       hostile_pictures.py --seeds DIR [--only EXT]   (small well-formed samples, for fuzzing)
--sanitized: qximg runs under a sanitizer, which needs its address space unlimited; no memory limits then.
"""
import argparse
import os
import re
import resource
import shutil
import stat
import struct
import subprocess
import sys
import threading
import time
import zlib

ADDRESS_SPACE_LIMIT = 2 << 30  # every run; a load may hold 1.25 GiB
TIMEOUT_SECONDS = 120  # generous: a run that is not over by then hangs


# ---------------------------------------------------------------- JPEG


class BitWriter:
    """Entropy-coded data: bits from the top, 0xFF stuffed with 0x00, padded with ones."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, bits):
        self.acc = (self.acc << bits) | value
        self.count += bits
        while self.count >= 8:
            self.count -= 8
            byte = (self.acc >> self.count) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.count) - 1

    def zeros(self, bits):
        """Many zero bits at once (bytes of zeros need no stuffing)."""
        while self.count and bits:
            self.put(0, 1)
            bits -= 1
        self.out += bytes(bits // 8)
        self.put(0, bits % 8)

    def finish(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


# A DC table with the one symbol 0 (difference 0) as code "0"; an AC table with the one symbol 0x00
# (end of block) as code "0"; an AC table with the 15 end-of-band runs EOB0..EOB14 as 4-bit codes.
DHT_DC = bytes([0x00, 1] + [0] * 15 + [0])
DHT_AC_EOB = bytes([0x10, 1] + [0] * 15 + [0])
DHT_AC_RUNS = bytes([0x11, 0, 0, 0, 15] + [0] * 12 + [r << 4 for r in range(15)])


def jpeg_header(sof, width, height):
    sof_payload = struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0])
    return (b"\xff\xd8" + segment(0xDB, bytes([0]) + bytes([1] * 64)) + segment(sof, sof_payload)
            + segment(0xC4, DHT_DC + DHT_AC_EOB + DHT_AC_RUNS))


def sos(ss, se, ah, al, table=0x00):
    return segment(0xDA, bytes([1, 1, table, ss, se, (ah << 4) | al]))


def blocks_of(width, height):
    return ((width + 7) // 8) * ((height + 7) // 8)


def eob_runs(blocks):
    """An AC scan over blocks that are all zero: end-of-band runs of up to 32767 blocks."""
    bits = BitWriter()
    while blocks:
        run = min(blocks, 32767)
        r = run.bit_length() - 1
        bits.put(r, 4)
        if r:
            bits.put(run - (1 << r), r)
        blocks -= run
    return bits.finish()


def jpeg_baseline(width, height, with_data=True):
    """A mid-grey baseline picture: each block a zero DC difference and an end of block, two bits."""
    data = b""
    if with_data:
        bits = BitWriter()
        bits.zeros(2 * blocks_of(width, height))
        data = bits.finish()
    return jpeg_header(0xC0, width, height) + sos(0, 63, 0, 0) + data + b"\xff\xd9"


def jpeg_progressive(width, height, refinements):
    """A mid-grey progressive picture: DC, AC first at Al 1, then the AC refinement scan as often as
    given (libjpeg only warns about a repeated one and decodes it again)."""
    blocks = blocks_of(width, height)
    dc = BitWriter()
    dc.zeros(blocks)
    runs = eob_runs(blocks)
    parts = [jpeg_header(0xC2, width, height), sos(0, 0, 0, 0), dc.finish(), sos(1, 63, 0, 1, 0x01), runs]
    parts += [sos(1, 63, 1, 0, 0x01) + runs] * refinements
    return b"".join(parts) + b"\xff\xd9"


# ---------------------------------------------------------------- PNG


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, color_type, rows, extra=b""):
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0))
            + extra + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def png16_trns():
    """16-bit RGB, 3 x 1: white (the tRNS colour), 0xFFC0 grey and black."""
    row = struct.pack(">9H", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFC0, 0xFFC0, 0xFFC0, 0, 0, 0)
    return png(3, 1, 16, 2, [row], png_chunk(b"tRNS", struct.pack(">3H", 0xFFFF, 0xFFFF, 0xFFFF)))


def png_ztxt_claim():
    """A small PNG whose zTXt chunk claims 2,062,680,128 bytes and holds 400."""
    text = b"Comment\x00\x00" + b"x" * 391
    claimed = struct.pack(">I", 2062680128) + b"zTXt" + text + struct.pack(">I", zlib.crc32(b"zTXt" + text))
    good = png8(16, 8)
    return good[:33] + claimed + good[33:]


def exif_tiff(orientation, big_endian):
    """A TIFF block whose first IFD holds the orientation entry."""
    e = ">" if big_endian else "<"
    return ((b"MM\x00*" if big_endian else b"II*\x00") + struct.pack(e + "I", 8) + struct.pack(e + "H", 1)
            + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(e + "I", 0))


def with_exif(jpeg, tiff):
    """The JPEG with an APP1 Exif segment after its SOI."""
    return jpeg[:2] + segment(0xE1, b"Exif\x00\x00" + tiff) + jpeg[2:]


def png8(width, height, value=0x80):
    return png(width, height, 8, 0, [bytes([value]) * width] * height)


# ---------------------------------------------------------------- BMP and the pad format


def bmp(width, height, bit_count, compression, palette, pixels):
    offset = 14 + 40 + 4 * len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, compression, len(pixels), 2835, 2835,
                       len(palette), 0)
    return header + info + b"".join(struct.pack("<I", c) for c in palette) + pixels


def pad_image(width, height, runs):
    """The pad format, conType 1: runs of (count, 5-6-5 value)."""
    words = [1, width, height, 16]
    for count, value in runs:
        words += [0xCAFE, count, value]
    return struct.pack("<%dH" % len(words), *words)


def read_pad_image(path):
    """Width, height and the 5-6-5 words of a pad file."""
    with open(path, "rb") as f:
        data = f.read()
    words = struct.unpack("<%dH" % (len(data) // 2), data[: len(data) // 2 * 2])
    width, height = words[1], words[2]
    pos = 5 if words[0] == 2 else 4
    pixels = []
    while pos < len(words):
        if words[pos] == 0xCAFE:
            pixels += [words[pos + 2]] * words[pos + 1]
            pos += 3
        else:
            pixels.append(words[pos])
            pos += 1
    return width, height, pixels


# ---------------------------------------------------------------- the corpus


class Case:
    def __init__(self, name, args, error=None, check=None, max_rss_mb=64, setup=None):
        self.name = name
        self.args = args  # qximg arguments after INPUT; OUTPUT is the work folder's out.img
        self.error = error  # None: must succeed; else a pattern the error line must match
        self.check = check  # for successes: function(output path) -> problem text or None
        self.max_rss_mb = max_rss_mb
        self.setup = setup  # function(path) that makes the input, when it is no plain file


def expect_pad(width, height, pixel_checks=()):
    def check(path):
        w, h, pixels = read_pad_image(path)
        if (w, h) != (width, height) or len(pixels) != width * height:
            return "pad file of %d x %d with %d pixels, expected %d x %d" % (w, h, len(pixels), width, height)
        for (x, y), expected in pixel_checks:
            got = pixels[y * width + x]
            if got != expected:
                return "pixel (%d, %d) is 0x%04X, expected 0x%04X" % (x, y, got, expected)
        return None

    return check


def fifo_setup(path):
    os.mkfifo(path)


def corpus():
    """(file name, bytes or None, Case) for every hostile input and a few good ones."""
    rle_bomb = bmp(16384, 16384, 8, 1, [0, 0xFFFFFF], bytes([0, 1]) + bytes(58))
    rle4_bomb = bmp(16384, 16384, 4, 2, [0, 0xFFFFFF], bytes([4, 0x01, 0, 1]) + bytes(56))
    return [
        # not files
        ("fifo.png", None, Case("named pipe fed without end", [], r"not a regular file", setup=fifo_setup)),
        ("zero.png", None, Case("link to /dev/zero", [], r"not a regular file",
                                setup=lambda p: os.symlink("/dev/zero", p))),
        ("folder.png", None, Case("directory", [], r"directory", setup=os.mkdir)),
        ("empty.jpg", b"", Case("empty file", [], r"JPEG")),
        # JPEG: endless scans, coefficient memory, huge headers
        ("scans.jpg", jpeg_progressive(4096, 4096, 990),
         Case("progressive JPEG with its refinement scan 990 times", [], r"992 scans")),
        ("passes.jpg", jpeg_progressive(4096, 4096, 20),
         Case("progressive JPEG going over each block 22 times", [], r"22 times")),
        ("coefficients.jpg", jpeg_progressive(16384, 16384, 1),
         Case("progressive 16384 x 16384 JPEG: pixels and coefficients over the budget", [], r"needs \d+ MiB")),
        ("wide.jpg", jpeg_baseline(65500, 65500, with_data=False),
         Case("baseline JPEG header of 65500 x 65500", [], r"pixels a picture may have")),
        ("truncated.jpg", jpeg_baseline(4096, 4096)[:3000],
         Case("baseline JPEG cut short", [], r"JPEG", max_rss_mb=128)),
        # BMP: run-length bombs, lying headers
        ("rle8.bmp", rle_bomb, Case("60-byte RLE8 BMP of 16384 x 16384", [], r"too short")),
        ("rle4.bmp", rle4_bomb, Case("60-byte RLE4 BMP of 16384 x 16384", [], r"too short")),
        ("rgb.bmp", bmp(16384, 16384, 24, 0, [], bytes(4)), Case("24-bit BMP of 16384 x 16384 in 4 bytes", [],
                                                                 r"truncated")),
        ("huge.bmp", bmp(65535, 65535, 24, 0, [], bytes(4)), Case("BMP header of 65535 x 65535", [],
                                                                  r"pixels a picture may have")),
        # PNG
        ("huge.png", png(65535, 65535, 8, 0, []), Case("PNG header of 65535 x 65535", [],
                                                        r"pixels a picture may have")),
        ("trns16.png", png16_trns(),
         Case("16-bit PNG whose tRNS colour is white, fitted", ["--fit", "6x2"],
              check=expect_pad(6, 2, [((0, 0), 0x0000), ((1, 1), 0x0000), ((2, 0), 0xFFFF), ((3, 1), 0xFFFF),
                                      ((4, 0), 0x0000)]))),
        ("ztxt.png", png_ztxt_claim(), Case("PNG whose zTXt chunk claims 2 GB", [], r"PNG")),
        ("strip.png", png8(3000, 2), Case("3000 x 2 fitted into 640 x 480", ["--fit", "640x480"], r"keeps none")),
        # the pad format
        ("huge.img", pad_image(65535, 65535, []), Case("pad file header of 65535 x 65535", [],
                                                       r"pixels a picture may have")),
        ("panorama.img", pad_image(65535, 200, [(65535, 0x001F)] * 200),
         Case("pad file of 65535 x 200, fitted", ["--fit", "640x480"], max_rss_mb=256,
              check=expect_pad(640, 480, [((0, 0), 0), ((320, 239), 0x001F), ((320, 240), 0x001F)]))),
        # good files of each kind
        ("good.jpg", jpeg_progressive(64, 48, 1), Case("small progressive JPEG", [],
                                                       check=expect_pad(64, 48, [((10, 10), 0x8410)]))),
        ("good.bmp", bmp(4, 2, 8, 1, [0, 0xFF0000], bytes([4, 1, 0, 0, 4, 0, 0, 1])),
         Case("small RLE8 BMP", [], check=expect_pad(4, 2, [((0, 0), 0), ((0, 1), 0x001F)]))),
    ]


# ---------------------------------------------------------------- running qximg


def feed_fifo(path, stop):
    """Writes zeros into the pipe for as long as someone reads it, until stop is set."""
    while not stop.is_set():
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            time.sleep(0.01)
            continue
        os.set_blocking(fd, True)
        block = bytes(1 << 16)
        try:
            while not stop.is_set():
                os.write(fd, block)
        except OSError:
            pass
        finally:
            os.close(fd)


def run_qximg(qximg, args, sanitized):
    """Exit code, standard error, peak resident memory in MiB, seconds."""

    def limit():
        if not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))

    start = time.monotonic()
    process = subprocess.Popen([qximg] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=limit)
    timer = threading.Timer(TIMEOUT_SECONDS, process.kill)
    timer.start()
    err = process.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, err, usage.ru_maxrss / 1024, time.monotonic() - start


def run_corpus(qximg, work, sanitized):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    for file_name, data, case in corpus():
        path = os.path.join(work, file_name)
        output = os.path.join(work, "out.img")
        if os.path.exists(output):
            os.remove(output)
        if case.setup:
            case.setup(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
        stop = threading.Event()
        feeder = None
        if stat.S_ISFIFO(os.lstat(path).st_mode):
            feeder = threading.Thread(target=feed_fifo, args=(path, stop))
            feeder.start()
        code, err, rss, seconds = run_qximg(qximg, [path, output] + case.args, sanitized)
        stop.set()
        if feeder:
            feeder.join()
        problems = []
        if code not in (0, 3):
            problems.append("exit %d" % code)
        if case.error is None:
            if code != 0:
                problems.append("failed: %s" % err.strip())
            else:
                problem = case.check(output) if case.check else None
                if problem:
                    problems.append(problem)
        else:
            lines = err.splitlines()
            if code != 3:
                problems.append("exit %d, expected 3" % code)
            if len(lines) != 1 or not lines[0].startswith("qximg: ") or not re.search(case.error, lines[0]):
                problems.append("standard error %r, expected one line matching %r" % (err, case.error))
            if os.path.exists(output):
                problems.append("an output file was written")
        if not sanitized and rss > case.max_rss_mb:
            problems.append("peak memory %.0f MiB, more than %d" % (rss, case.max_rss_mb))
        print("%-60s exit %d  %6.2f s  %5.0f MiB  %s" % (case.name, code, seconds, rss,
                                                        err.strip() if code else "picture checked"))
        if problems:
            failures.append("%s (%s): %s" % (case.name, file_name, "; ".join(problems)))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


def write_seeds(folder, only):
    """The corpus's good files and a few more small ones, whose names end in `only` when given."""
    seeds = [(name, data) for name, data, case in corpus() if case.error is None and data is not None]
    seeds += [("baseline.jpg", jpeg_baseline(24, 16)), ("refined.jpg", jpeg_progressive(40, 24, 2)),
              ("ztxt.png", png_ztxt_claim()), ("exif.jpg", with_exif(jpeg_baseline(24, 16), exif_tiff(6, False))),
              ("exif-le.tiff", exif_tiff(8, False)), ("exif-be.tiff", exif_tiff(5, True))]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds:
        if len(data) < 100000 and name.endswith(only or ""):
            with open(os.path.join(folder, "generated-" + name), "wb") as f:
                f.write(data)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qximg")
    parser.add_argument("--work")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--seeds")
    parser.add_argument("--only")
    options = parser.parse_args()
    if options.seeds:
        return write_seeds(options.seeds, options.only)
    if not options.qximg or not options.work:
        parser.error("--qximg and --work are required")
    return run_corpus(options.qximg, options.work, options.sanitized)


if __name__ == "__main__":
    sys.exit(main())
