#!/bin/sh
# Draws the welcome picture (746 x 494 JPEG) and the program icon (PNG) with
# ImageMagick. The results are kept in data/; run this again only to change them.
set -e
cd "$(dirname "$0")"

convert -size 746x494 gradient:'#16365c'-'#cfe0f1' \
  \( -size 746x494 xc:none -fill 'rgba(255,255,255,0.10)' \
     -draw 'circle 600,110 600,260' -draw 'circle 120,420 120,520' \) -composite \
  -fill none -stroke 'rgba(255,255,255,0.55)' -strokewidth 2 \
  -draw 'ellipse 373,230 210,70 0,360' \
  -draw 'translate 373,230 rotate 60 ellipse 0,0 210,70 0,360' \
  -draw 'translate 373,230 rotate -60 ellipse 0,0 210,70 0,360' \
  -stroke none -fill 'rgba(255,214,102,0.95)' -draw 'circle 373,230 373,256' \
  -fill 'rgba(255,255,255,0.9)' \
  -draw 'circle 583,230 583,238' -draw 'circle 268,140 268,148' -draw 'circle 268,320 268,328' \
  -fill '#2b5d34' -draw 'polygon 0,494 0,420 90,380 170,410 260,360 360,405 450,370 540,400 640,355 746,395 746,494' \
  -fill '#3f7d48' -draw 'polygon 0,494 0,450 120,425 230,452 330,430 430,458 560,432 660,455 746,440 746,494' \
  -quality 90 welcome.jpg

convert -size 64x64 xc:none -fill '#1f4e79' -draw 'roundrectangle 2,2 61,61 12,12' \
  -fill none -stroke white -strokewidth 2 \
  -draw 'ellipse 32,32 24,9 0,360' \
  -draw 'translate 32,32 rotate 60 ellipse 0,0 24,9 0,360' \
  -draw 'translate 32,32 rotate -60 ellipse 0,0 24,9 0,360' \
  -stroke none -fill '#ffd666' -draw 'circle 32,32 32,37' \
  icon.png
