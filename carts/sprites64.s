; All 64 sprites on one row (Y 100, X 4n, the box tile of $1000, group n AND
; 3), over bands of solid background. Each box overlaps the next one's left
; half, and the lower-numbered sprite lies on top, so sprite 0 shows whole
; and every other box its right half. Sprites 4n+2 and 4n+3 have the
; behind-background bit, which is not honoured. Sprite 63, at X 252, is hidden
; under sprite 62 except for pixels past column 255, which are dropped.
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
    ldx #0
    ldy #0
@sprite:
    lda #100
    sta OamBuffer,x
    lda #$02
    sta OamBuffer+1,x
    tya
    and #3
    cmp #2
    bcc @front
    ora #$20 ; groups 2 and 3: behind the background
@front:
    sta OamBuffer+2,x
    txa
    sta OamBuffer+3,x ; X = 4n = the buffer offset
    inx
    inx
    inx
    inx
    iny
    cpy #64
    bne @sprite
    lda #>OamBuffer
    sta OAMDMA
    lda #%00001000 ; 8x8 sprites from $1000
    sta PPUCTRL
    lda #%00011000
    sta PPUMASK
@idle:
    jmp @idle

Nmi:
    rti

.segment "RODATA"
Palette:
    .byte $0F, $2D, $10, $3D
    .byte $0F, $21, $11, $01
    .byte $0F, $27, $17, $07
    .byte $0F, $2A, $1A, $0A
    .byte $0F, $16, $26, $30 ; sprite group 0: red
    .byte $0F, $12, $22, $30 ; 1: blue
    .byte $0F, $19, $29, $30 ; 2: green
    .byte $0F, $14, $24, $30 ; 3: purple

; Rows of solid tiles, 16 pixels per band; the sprite row, 100-107, lies in
; a band of colour 1.
Screen:
.repeat 30, row
    .repeat 32, column
        .byte 1 + ((row >> 1) .mod 3)
    .endrepeat
.endrepeat
.repeat 8, blockRow
    .byte $00, $00, $55, $55, $AA, $AA, $FF, $FF
.endrepeat
