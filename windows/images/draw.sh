#!/bin/sh
# Draws the pictures of the wait and access-denied windows with ImageMagick.
# Run from anywhere; writes next to this script. The output is committed, so the
# build never needs ImageMagick.
set -eu
cd "$(dirname "$0")"

bold=$(fc-match -f '%{file}' 'Liberation Sans:bold')
# Keep the files byte-stable between runs: no time stamps, no comments.
stable='-strip -define png:exclude-chunk=date,time'

# 311 x 196 banner, 24 bits per pixel: blue with darker bands top and bottom
# (the gauge sits on the lower band) and "Aguarde" in white at the centre.
convert -size 311x196 gradient:'#3b63d6-#2443a8' \
    -fill '#142a6e' -draw 'rectangle 0,0 310,27' -draw 'rectangle 0,160 310,195' \
    -fill '#6f8fe8' -draw 'rectangle 0,28 310,29' -draw 'rectangle 0,158 310,159' \
    -font "$bold" -pointsize 44 -gravity center \
    -fill '#0d1d52' -annotate +2+2 'Aguarde' \
    -fill white -annotate +0+0 'Aguarde' \
    $stable PNG24:aguarde.png

# A padlock of 35 x 35 on white: body, keyhole and a shackle drawn at a given lift.
padlock() { # $1 = shackle lift in pixels, $2 = output
    lift=$1
    top=$((5 - lift)); legs=$((17 - lift))
    convert -size 35x35 xc:white \
        -fill none -stroke '#6b6b6b' -strokewidth 3 \
        -draw "ellipse 17.5,$((top + 7)) 6.5,7 0,360" \
        -stroke none -fill white -draw "rectangle 9,$((top + 8)) 26,$((top + 16))" \
        -fill none -stroke '#6b6b6b' -strokewidth 3 \
        -draw "line 11,$((top + 7)) 11,$legs" -draw "line 24,$((top + 7)) 24,17" \
        -stroke '#7a5200' -strokewidth 1 -fill '#e8b020' -draw 'roundrectangle 6,16 28,32 3,3' \
        -stroke none -fill '#f7d774' -draw 'rectangle 8,18 26,19' \
        -fill '#3a2800' -draw 'circle 17,23 17,21' -draw 'rectangle 16,23 18,28' \
        "$2"
}
padlock 0 closed.png
padlock 4 open.png
# Two frames of 250 ms: closed, then the shackle raised. The stored loop count is
# a single play; the window loops the animation itself.
convert -delay 25 -dispose none closed.png -delay 25 open.png -loop 1 $stable padlock.gif

# Window icon, 32 x 32 on transparent, once in 16 and once in 256 colours.
convert closed.png -crop 32x32+1+2 +repage -transparent white -colors 16 $stable PNG8:icon16.png
convert closed.png -crop 32x32+1+2 +repage -transparent white -colors 256 $stable PNG8:icon256.png
convert icon16.png icon256.png padlock.ico
rm -f closed.png open.png icon16.png icon256.png

# 24 x 24 button picture in 256 colours: a green square with a white radiating mark
# on olive; the window makes the bottom-left colour (the olive) transparent.
# The square has hard edges: a blended edge pixel would keep an olive fringe.
convert -size 24x24 xc:'#808000' \
    +antialias -fill '#1d9a2c' -stroke '#0c5e16' -draw 'roundrectangle 2,2 21,21 3,3' \
    -antialias -stroke white -strokewidth 2 \
    -draw 'line 11.5,5 11.5,18' -draw 'line 5,11.5 18,11.5' \
    -strokewidth 1.5 -draw 'line 7,7 16,16' -draw 'line 16,7 7,16' \
    -stroke none -fill white -draw 'circle 11.5,11.5 11.5,9' \
    -colors 256 $stable PNG8:ok.png
