; A still picture from one name table: eight vertical bands of tile kinds
; ($00-$07, four columns each), the row number in hex in columns 0-1, the
; digits 0-F along row 1, and attribute groups in a staircase, (16-pixel
; row + 16-pixel column) AND 3. Every background group has its own colour 0.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 0

.export Main, Nmi

.segment "CODE"
Main:
    SET_POINTER Palette
    jsr LoadPalette
    PPU_ADDRESS $2000
    SET_POINTER Screen
    ldx #4
    jsr CopyPages
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    sta PPUCTRL
    lda #%00001000 ; background shown, sprites hidden
    sta PPUMASK
@idle:
    jmp @idle

Nmi:
    rti

.segment "RODATA"
Palette:
    .byte $0F, $21, $16, $30 ; background group 0
    .byte $02, $29, $27, $38 ; 1
    .byte $08, $11, $2A, $20 ; 2
    .byte $2D, $24, $1A, $3B ; 3
    .byte $0F, $16, $27, $30 ; sprites
    .byte $0F, $12, $22, $32
    .byte $0F, $19, $29, $39
    .byte $0F, $14, $24, $34

Screen:
.repeat 30, row
    .repeat 32, column
        .if column < 2
            .byte $10 + ((row >> (4 * (1 - column))) & 15)
        .elseif row = 1 && column >= 8 && column < 24
            .byte $10 + column - 8
        .else
            .byte (column >> 2) & 7
        .endif
    .endrepeat
.endrepeat
.repeat 8, blockRow
    .repeat 8, blockColumn
        .byte ((2 * blockRow + 2 * blockColumn) & 3) | (((2 * blockRow + 2 * blockColumn + 1) & 3) << 2) | (((2 * blockRow + 1 + 2 * blockColumn) & 3) << 4) | (((2 * blockRow + 2 * blockColumn + 2) & 3) << 6)
    .endrepeat
.endrepeat
