#!/bin/sh
# Makes docs/pictures.png: one picture written in each foreign format, read by
# the system as a desktop's backdrop (left) beside what the reference decoder
# of the format reads from the same file (right).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
# A picture of smooth colours, squares and a disc.
python3 - <<'PY'
w, h = 160, 120
px = bytearray()
for y in range(h):
    for x in range(w):
        r, g, b = 255 * x // w, 255 * y // h, 200 if (x // 20 + y // 20) % 2 == 0 else 40
        if (x - 80) ** 2 + (y - 60) ** 2 < 900:
            r, g, b = 255, 255, 0
        px += bytes([r, g, b])
open("src.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + px)
PY
pnmquant 200 src.ppm > q.ppm 2>/dev/null
pnmquant 16 src.ppm > q16.ppm 2>/dev/null
write() {  # format, command writing t.<format>, command reading it into ref.ppm
  sh -c "$2" 2>/dev/null
  sh -c "$3" 2>/dev/null
  mkdir -p "run-$1"
  cp "t.$1" "run-$1/Backdrop.Pict"
  cp "$root/docs/pictures/Tavlin.Text" "run-$1/"
  tr '\r' '\n' < "$root/build/headless/Tavlin.Text" |
    sed -n -e '/^PictureConverters/,/^}/p' -e '/^ColorSystem/,/^}/p' >> "run-$1/Tavlin.Text"
  tr '\n' '\r' < "run-$1/Tavlin.Text" > "run-$1/T" && mv "run-$1/T" "run-$1/Tavlin.Text"
  (cd "run-$1" && "$root/build/headless/tavlin" < "$root/docs/pictures/script" > /dev/null)
  # One whole tile of the backdrop.
  convert "run-$1/screen.png" -crop 160x120+160+216 +repage "ours-$1.png"
  convert ref.ppm "ref-$1.png"
  tiles="$tiles -label $1 ours-$1.png -label reference ref-$1.png"
}
tiles=""
write bmp "ppmtobmp -bpp 8 q.ppm > t.bmp" "bmptopnm t.bmp > ref.ppm"
write gif "pamtogif -interlace q.ppm > t.gif" "giftopnm t.gif > ref.ppm"
write ico "convert q.ppm -colors 200 t.ico" "winicontopam t.ico | pamtopnm > ref.ppm"
write iff "ppmtoilbm q16.ppm > t.iff" "ilbmtoppm t.iff > ref.ppm"
write jpg "cjpeg src.ppm > t.jpg" "djpeg t.jpg > ref.ppm"
write pcx "ppmtopcx -8bit q.ppm > t.pcx" "pcxtoppm t.pcx > ref.ppm"
write ppm "cp q.ppm t.ppm" "ppmtoppm < t.ppm > ref.ppm"
write tga "pamtotga -cmap q.ppm > t.tga" "tgatoppm t.tga > ref.ppm"
write xbm "ppmtopgm src.ppm | pgmtopbm | pbmtoxbm > t.xbm" "xbmtopbm t.xbm > ref.ppm"
write xpm "ppmtoxpm q16.ppm > t.xpm" "xpmtoppm t.xpm > ref.ppm"
# shellcheck disable=SC2086
montage $tiles -tile 4x -geometry +6+6 -pointsize 14 "$root/docs/pictures.png"
