; 16-pixel sprites with both flips. Each row shows one tile pair four times:
; as drawn, flipped horizontally, vertically, and both, in groups 0-3:
;   Y 32:  tile $01, the flag pair $00/$01 of $1000
;   Y 80:  tile $08, the arrow pair $08/$09 of $0000
;   Y 128: tile $11, the digits 0 over 1 of $1000
; Below: tile $1F ("E" over "F") at X 200 and at X 252, cut at column 255,
; and a flag at Y 230 whose rows past 238 are never shown. The background
; is a checker in dim colours.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 0

.export Main, Nmi

.segment "CODE"
Main:
    SET_POINTER Palette
    jsr LoadPalette
    PPU_ADDRESS $2000
    lda #$06
    ldy #4
    ldx #0
@fill: ; four pages of checker tiles
    sta PPUDATA
    inx
    bne @fill
    dey
    bne @fill
    PPU_ADDRESS $23C0
    lda #0
    ldx #64
@attributes:
    sta PPUDATA
    dex
    bne @attributes
    ldx #0
@sprite:
    lda Sprites,x
    sta OamBuffer,x
    inx
    cpx #SpritesEnd - Sprites
    bne @sprite
    lda #>OamBuffer
    sta OAMDMA
    lda #%00100000 ; 16-pixel sprites
    sta PPUCTRL
    lda #%00011000
    sta PPUMASK
@idle:
    jmp @idle

Nmi:
    rti

.segment "RODATA"
Palette:
    .byte $0F, $0F, $2D, $00
    .byte $0F, $0F, $2D, $00
    .byte $0F, $0F, $2D, $00
    .byte $0F, $0F, $2D, $00
    .byte $0F, $16, $27, $30
    .byte $0F, $12, $22, $31
    .byte $0F, $19, $29, $3A
    .byte $0F, $14, $24, $35

.macro FOUR_FLIPS top, tile
    .byte top, tile, $00, 48
    .byte top, tile, $41, 96
    .byte top, tile, $82, 144
    .byte top, tile, $C3, 192
.endmacro

Sprites:
    FOUR_FLIPS 32, $01
    FOUR_FLIPS 80, $08
    FOUR_FLIPS 128, $11
    .byte 176, $1F, $00, 200
    .byte 176, $1F, $01, 252
    .byte 230, $01, $02, 16
SpritesEnd:
