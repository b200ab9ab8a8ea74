#!/bin/sh
# Draws the twelve 40x40 tool-bar pictures of the editor and the combo boxes' arrows (ImageMagick). Run it from anywhere;
# the pictures are written next to this script and listed in editor/editor.qrc.
set -eu
cd "$(dirname "$0")"

draw() {  # draw FILE DRAW-ARGUMENTS...
    sized 40x40 "$@"
}

sized() {  # sized SIZE FILE DRAW-ARGUMENTS...
    size=$1
    file=$2
    shift 2
    convert -size "$size" xc:none -strokewidth 1 "$@" \
        -strip -define png:exclude-chunks=date,time,tIME "PNG32:$file"
}

# 0 Incluir: a sheet with a green plus.
draw 00-incluir.png \
    -fill white -stroke '#5a6b7d' -draw 'rectangle 6,3 27,34' \
    -stroke '#9aa7b4' -draw 'line 10,10 23,10' -draw 'line 10,15 23,15' -draw 'line 10,20 20,20' \
    -fill '#2e9d3a' -stroke '#1d6b26' -draw 'circle 28,28 28,17' \
    -fill white -stroke none -draw 'rectangle 26,21 30,35' -draw 'rectangle 21,26 35,30'

# 1 Altera: a sheet with a pencil across it.
draw 01-altera.png \
    -fill white -stroke '#5a6b7d' -draw 'rectangle 5,3 26,34' \
    -stroke '#9aa7b4' -draw 'line 9,10 22,10' -draw 'line 9,15 22,15' -draw 'line 9,20 19,20' \
    -fill '#f2c12e' -stroke '#8a6a10' -draw 'polygon 33,9 37,13 19,31 15,27' \
    -fill '#f3d3a8' -stroke '#8a6a10' -draw 'polygon 15,27 19,31 12,34' \
    -fill '#d95c5c' -stroke '#8a6a10' -draw 'polygon 33,9 37,13 39,11 35,7'

# 2 Excluir: a red cross.
draw 02-excluir.png \
    -fill '#d83a3a' -stroke '#8e1f1f' \
    -draw 'polygon 8,12 12,8 20,16 28,8 32,12 24,20 32,28 28,32 20,24 12,32 8,28 16,20'

# 3 Salvar: a floppy disk.
draw 03-salvar.png \
    -fill '#2f5f9e' -stroke '#1c3a63' -draw 'polygon 5,5 31,5 35,9 35,35 5,35' \
    -fill '#e8eef5' -stroke '#1c3a63' -draw 'rectangle 10,5 28,15' \
    -fill '#2f5f9e' -stroke none -draw 'rectangle 22,7 26,13' \
    -fill white -stroke '#1c3a63' -draw 'rectangle 9,21 31,35' \
    -stroke '#9aa7b4' -draw 'line 12,26 28,26' -draw 'line 12,30 28,30'

# 4 Cancelar: a red "no" sign.
draw 04-cancelar.png \
    -fill none -stroke '#d83a3a' -strokewidth 5 -draw 'circle 20,20 20,6' \
    -draw 'line 10,30 30,10'

# 5 not shown by any button: a plain grey disc.
draw 05-unused.png \
    -fill '#c8ced4' -stroke '#8a949e' -draw 'circle 20,20 20,8'

# 6 Atualizar: two green arrows turning in a circle.
draw 06-atualizar.png \
    -fill none -stroke '#2e9d3a' -strokewidth 4 -draw 'arc 7,7 33,33 200,340' \
    -draw 'arc 7,7 33,33 20,160' \
    -fill '#2e9d3a' -stroke none -draw 'polygon 28,4 36,13 26,15' -draw 'polygon 12,36 4,27 14,25'

# 7 Fechar: an open door with an arrow leaving it.
draw 07-fechar.png \
    -fill '#8b5a2b' -stroke '#4e3117' -draw 'rectangle 6,4 24,36' \
    -fill '#f0e2c8' -stroke '#4e3117' -draw 'polygon 6,4 16,8 16,38 6,36' \
    -fill '#4e3117' -stroke none -draw 'circle 14,22 14,24' \
    -fill '#d83a3a' -stroke '#8e1f1f' -draw 'polygon 22,17 30,17 30,12 38,20 30,28 30,23 22,23'

# 8 Primeiro, 9 Anterior, 10 Proximo, 11 Ultimo: blue arrow heads, with a bar at the ends.
draw 08-primeiro.png \
    -fill '#2f5f9e' -stroke '#1c3a63' -draw 'rectangle 8,9 12,31' -draw 'polygon 32,9 32,31 14,20'
draw 09-anterior.png \
    -fill '#2f5f9e' -stroke '#1c3a63' -draw 'polygon 28,9 28,31 10,20'
draw 10-proximo.png \
    -fill '#2f5f9e' -stroke '#1c3a63' -draw 'polygon 12,9 12,31 30,20'
draw 11-ultimo.png \
    -fill '#2f5f9e' -stroke '#1c3a63' -draw 'polygon 8,9 8,31 26,20' -draw 'rectangle 28,9 32,31'

# The flat drop-down arrow of the combo boxes, and its disabled form.
sized 7x4 combo-arrow.png -fill black -stroke none -draw 'polygon 0,0 6,0 3,3'
sized 7x4 combo-arrow-disabled.png -fill '#a0a0a0' -stroke none -draw 'polygon 0,0 6,0 3,3'
