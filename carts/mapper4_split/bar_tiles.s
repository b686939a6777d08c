; The second pattern set. Its $1000 table holds the bar tiles: tile T shows
; the bits of T as columns of colour 1 (set) and 2 (clear) between a colour-3
; top row and a colour-0 bottom row.
.segment "BARCHARS"
    .res $1000, 0
.repeat 256, tile
    .byte $FF, tile, tile, tile, tile, tile, tile, $00
    .byte $FF, .lobyte(~tile), .lobyte(~tile), .lobyte(~tile), .lobyte(~tile), .lobyte(~tile), .lobyte(~tile), $00
.endrepeat
