#!/usr/bin/python3
"""Fit quality: how close qximg's fit (smooth and nearest) and libvips' `thumbnail` come to a
linear-light Lanczos-3 reference of the same size, as SSIM and PSNR over the drawn picture.

Usage: bench/quality.py QXIMG WORKDIR INPUT...   (prints a markdown table)
An input named page:FILE or gradient:FILE is rendered first (a page of 1-pixel lines and small
glyph strokes, a smooth gradient), as PNG.
"""
import os
import subprocess
import sys
from fractions import Fraction

import numpy as np
from skimage import io
from skimage.metrics import peak_signal_noise_ratio, structural_similarity

W, H = 640, 480


def to_linear(c):
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(l):
    l = np.clip(l, 0, 1)
    return np.where(l <= 0.0031308, l * 12.92, 1.055 * l ** (1 / 2.4) - 0.055)


def lanczos_matrix(src, dst):
    scale = src / dst
    support = 3 * max(1.0, scale)
    centres = (np.arange(dst) + 0.5) * scale - 0.5
    j = np.arange(src)
    x = (j[None, :] - centres[:, None]) / max(1.0, scale)
    m = np.sinc(x) * np.sinc(x / 3) * (np.abs(x) < 3)
    m[np.abs(j[None, :] - centres[:, None]) > support] = 0
    return (m / m.sum(axis=1, keepdims=True)).astype(np.float32)


def reference(linear, w, h):
    wy, wx = lanczos_matrix(linear.shape[0], h), lanczos_matrix(linear.shape[1], w)
    return np.stack([wy @ np.ascontiguousarray(linear[:, :, c]) @ wx.T for c in range(3)], axis=2)


def drawn_rect(w, h):
    """The rectangle qximg draws into (the fit's geometry: equal margins)."""
    scale = float(min(Fraction(W, w), Fraction(H, h)))
    nw, nh = int(Fraction(w) * Fraction(scale)), int(Fraction(h) * Fraction(scale))
    left, top = abs(W - nw) // 2, abs(H - nh) // 2
    return left, top, W - left, H - top


def read_rgb(path):
    image = io.imread(path)
    if image.ndim == 2:
        image = np.stack([image] * 3, axis=2)
    return image[:, :, :3].astype(np.float32) / 255


def render(kind, path):
    rng = np.random.default_rng(5)
    if kind == "gradient":
        y, x = np.mgrid[0:2400, 0:3200].astype(np.float32)
        page = np.stack([x / 3200, y / 2400, 1 - (x + y) / 5600], axis=2)
    else:
        page = np.ones((2400, 3200, 3), np.float32)
        page[::24, :, :] = 0  # ruled lines, 1 pixel
        page[:, ::160, :] = 0.2
        for top in range(6, 2400 - 16, 24):  # rows of 1-pixel glyph strokes, 6 x 9 pixels each
            for left in range(4, 3200 - 8, 8):
                if rng.random() < 0.15:
                    continue
                glyph = rng.random((9, 6)) < 0.3
                page[top:top + 9, left:left + 6][glyph] = 0
    io.imsave(path, (page * 255 + 0.5).astype(np.uint8), check_contrast=False)


def scores(out, ref):
    return (structural_similarity(ref, out, channel_axis=2, data_range=1.0),
            peak_signal_noise_ratio(ref, out, data_range=1.0))


def main():
    qximg, work, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    print("| Input | size | SSIM smooth | SSIM nearest | SSIM vips | PSNR smooth dB | PSNR nearest dB | PSNR vips dB |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for name in inputs:
        if ":" in name:
            kind, name = name.split(":", 1)
            if not os.path.exists(name):
                render(kind, name)
        source = read_rgb(name)
        h, w = source.shape[:2]
        linear = to_linear(source)
        row = []
        left, top, right, bottom = drawn_rect(w, h)
        ref = to_srgb(reference(linear, right - left, bottom - top))
        for fit_filter in ("smooth", "nearest"):
            out = os.path.join(work, "q-%s.png" % fit_filter)
            subprocess.run([qximg, name, out, "--fit", "%dx%d" % (W, H), "--filter", fit_filter], check=True)
            row.append(scores(read_rgb(out)[top:bottom, left:right], ref))
        out = os.path.join(work, "v.png")
        subprocess.run(["vips", "thumbnail", name, out, str(W), "--height", str(H)], check=True)
        thumb = read_rgb(out)
        row.append(scores(thumb, to_srgb(reference(linear, thumb.shape[1], thumb.shape[0]))))
        print("| %s | %d x %d | %s | %s |" % (os.path.basename(name), w, h, " | ".join("%.3f" % s for s, _ in row),
                                              " | ".join("%.1f" % p for _, p in row)))


main()
