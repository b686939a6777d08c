; A status bar split from a scrolled playfield by the sprite-0 hit. The NMI
; sets scroll (0, 0) for the top, waits for the hit flag (sprite 0, a ball at
; Y 39, is flagged at line 47), then sets scroll (128, 40) for the rest.
; Name tables: $2000 a boxed bar of digits over checkers, $2400 diagonal
; digits (vertical mirroring).
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 1

.export Main, Nmi

.segment "CODE"
Main:
    SET_POINTER Palette
    jsr LoadPalette
    PPU_ADDRESS $2000
    SET_POINTER LeftScreen
    ldx #4
    jsr CopyPages
    PPU_ADDRESS $2400
    SET_POINTER RightScreen
    ldx #4
    jsr CopyPages
    ldx #3
@sprite:
    lda SpriteZero,x
    sta OamBuffer,x
    dex
    bpl @sprite
    lda #>OamBuffer
    sta OAMDMA
    lda #%10001000 ; NMI at vertical blank, 8x8 sprites from $1000
    sta PPUCTRL
    lda #%00011000
    sta PPUMASK
@idle:
    jmp @idle

Nmi:
    pha
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
@wait:
    bit PPUSTATUS
    bvc @wait
    lda #128
    sta PPUSCROLL
    lda #40
    sta PPUSCROLL
    pla
    rti

.segment "RODATA"
SpriteZero:
    .byte 39, $03, $00, 120

Palette:
    .byte $0F, $30, $11, $21
    .byte $0F, $27, $17, $37
    .byte $0C, $2A, $1A, $3A
    .byte $04, $24, $14, $34
    .byte $0F, $16, $27, $30
    .byte $0F, $12, $22, $32
    .byte $0F, $19, $29, $39
    .byte $0F, $14, $24, $34

LeftScreen:
.repeat 30, row
    .repeat 32, column
        .if row < 6
            .if row = 0 || row = 5 || column = 0 || column = 31
                .byte $05
            .elseif row = 2 || row = 3
                .byte $10 + (column & 15)
            .else
                .byte $00
            .endif
        .else
            .byte $06
        .endif
    .endrepeat
.endrepeat
    .res 8, $00 ; bar: group 0
    .res 56, $55 ; playfield: group 1
RightScreen:
.repeat 30, row
    .repeat 32, column
        .byte $10 + ((row + column) & 15)
    .endrepeat
.endrepeat
    .res 64, $AF ; top quadrants group 3, bottom group 2
