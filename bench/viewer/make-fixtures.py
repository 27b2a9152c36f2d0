#!/usr/bin/env python3
"""Makes the benchmark's picture folders under ROOT (default /tmp/gp-bench/sets), once: those
named after ROOT, or when none is named, all but png24.

  jpeg24/   20 JPEGs of 6000 x 4000 (24 megapixels)
  jpeg2/    20 JPEGs of 1920 x 1080 (2 megapixels)
  png6/     20 PNGs of 3000 x 2000 (6 megapixels)
  png24/    20 PNGs of 6000 x 4000 (24 megapixels)
  webp12/, heic12/, avif12/  20 WebP, HEIC and AVIF pictures of 4000 x 3000 (12 megapixels)
  many/     10,000 entries: 9,990 small text files and 10 JPEGs of 1920 x 1080 that come last
            in the folder's own order and by name
  many-garbage/  the same with 999 of the text files named *.jpg and holding garbage

Each picture is a textured surface tinted with one of six colours, neighbours differing, so a
probe can tell which picture a window shows from the colour in its middle. Beside each folder,
<name>.order lists its pictures in the folder's own order with their mean colour.
Needs ImageMagick's convert."""
import os
import random
import shutil
import subprocess
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else "/tmp/gp-bench/sets"
WANTED = sys.argv[2:] or ["jpeg2", "png6", "jpeg24", "webp12", "avif12", "heic12", "many", "many-garbage"]
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
TINTS = ["#c83c3c", "#3cb44b", "#3c5ac8", "#d2b43c", "#b43cb4", "#3cb4b4"]
PICTURES = 20


def run(*args):
    subprocess.run([CONVERT, *args], check=True)


def mean_colour(path):
    out = subprocess.run([CONVERT, path, "-resize", "1x1!", "-depth", "8", "-format", "%[hex:u.p{0,0}]", "info:"],
                         check=True, capture_output=True, text=True).stdout.strip()
    return out[:6].lower()


def texture(width, height, path):
    """A smooth surface with a fine grain, so that it compresses like a photograph."""
    if os.path.exists(path):
        return
    base = path + ".base.png"
    run("-size", f"{width // 4}x{height // 4}", "-seed", "5", "plasma:grey40-grey80", base)
    run(base, "-colorspace", "gray", "-resize", f"{width}x{height}!", "-attenuate", "1.0",
        "+noise", "Gaussian", path)
    os.remove(base)


def tinted(tex, tint, out, quality=None):
    args = [tex, "-colorspace", "sRGB", "-type", "TrueColor", "-fill", tint, "-colorize", "75%"]
    if quality:
        args += ["-quality", str(quality)]
    run(*args, out)


def write_order(folder, names, colours=None):
    with open(folder + ".order", "w") as out:
        for name in names:
            colour = (colours or {}).get(name) or mean_colour(os.path.join(folder, name))
            out.write(f"{name} {colour}\n")


def picture_set(name, width, height, ext):
    folder = os.path.join(ROOT, name)
    if os.path.exists(folder + ".order"):
        return
    os.makedirs(folder, exist_ok=True)
    tex = os.path.join(ROOT, f"texture-{width}x{height}.png")
    texture(width, height, tex)
    for i in range(PICTURES):
        open(os.path.join(folder, f"p{i:02d}.{ext}"), "w").close()
    # Tinted in the folder's own order: consecutive pictures must differ for the probe. Each
    # tint is encoded once and copied (a 12-megapixel HEIC takes most of a minute to encode).
    order = os.listdir(folder)
    first, means, colours = {}, {}, {}
    for i, leaf in enumerate(order):
        tint = TINTS[i % len(TINTS)]
        out = os.path.join(folder, leaf)
        if tint in first:
            shutil.copyfile(first[tint], out)
        else:
            tinted(tex, tint, out, QUALITY.get(ext))
            first[tint] = out
            # ImageMagick reads the colours of HEIC and AVIF files wrongly here: their mean is
            # taken from the same picture saved as PNG.
            if ext in ("heic", "avif"):
                png = out + ".mean.png"
                tinted(tex, tint, png)
                means[tint] = mean_colour(png)
                os.remove(png)
        colours[leaf] = means.get(tint)
    write_order(folder, order, colours)


# JPEG as a camera saves it; AVIF at ImageMagick's default keeps almost none of the grain.
QUALITY = {"jpg": 90, "avif": 80}

GARBAGE = [b"GIF89a", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00", b"\x89PNG\r\n\x1a\n", b""]


def many_set(name, garbage):
    folder = os.path.join(ROOT, name)
    if os.path.exists(folder + ".order"):
        return
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(7)
    others = 9990
    for i in range(others):
        if garbage and i < 999:
            leaf = f"g{i:03d}.jpg"
            data = GARBAGE[i % len(GARBAGE)] + bytes(rng.getrandbits(8) for _ in range(200))
        else:
            leaf = f"t{i:05d}.txt"
            data = b"notes %d\n" % i
        with open(os.path.join(folder, leaf), "wb") as out:
            out.write(data)
    # Candidates that sort last by name; of them, the ten the folder yields last become the
    # pictures and the rest go, so the pictures come last in both orders.
    candidates = [f"zz{i:04d}.jpg" for i in range(2000)]
    for leaf in candidates:
        open(os.path.join(folder, leaf), "w").close()
    order = [leaf for leaf in os.listdir(folder) if leaf.startswith("zz")]
    keep, drop = order[-10:], order[:-10]
    for leaf in drop:
        os.remove(os.path.join(folder, leaf))
    source = os.path.join(ROOT, "jpeg2", sorted(os.listdir(os.path.join(ROOT, "jpeg2")))[0])
    for leaf in keep:
        shutil.copyfile(source, os.path.join(folder, leaf))
    write_order(folder, [leaf for leaf in os.listdir(folder) if leaf in keep])


PICTURE_SETS = {"jpeg2": (1920, 1080, "jpg"), "png6": (3000, 2000, "png"), "png24": (6000, 4000, "png"),
                "jpeg24": (6000, 4000, "jpg"), "webp12": (4000, 3000, "webp"), "avif12": (4000, 3000, "avif"),
                "heic12": (4000, 3000, "heic")}

os.makedirs(ROOT, exist_ok=True)
for name in WANTED:
    if name in PICTURE_SETS:
        picture_set(name, *PICTURE_SETS[name])
    elif name.startswith("many"):
        picture_set("jpeg2", *PICTURE_SETS["jpeg2"])  # the many sets' pictures come from it
        many_set(name, name == "many-garbage")
