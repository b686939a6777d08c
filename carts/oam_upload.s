; Sprites uploaded through $2004 alone: $2003 is written once, at start-up,
; and every vertical blank writes 128 bytes, sprites 0-31, through $2004.
; The row of 32 boxes (X 8n, group n AND 3) moves down 8 lines a frame, so
; a frame's sprites and older ones would show as separate rows. Sprites
; 32-63 keep the hidden Y that start-up gave them.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 0

.export Main, Nmi

.segment "ZEROPAGE"
RowY: .res 1

.segment "CODE"
Main:
    SET_POINTER Palette
    jsr LoadPalette
    lda #16
    sta RowY
    lda #0
    sta OAMADDR
    sta PPUSCROLL
    sta PPUSCROLL
    lda #%10001000 ; NMI at vertical blank, 8x8 sprites from $1000
    sta PPUCTRL
    lda #%00011000
    sta PPUMASK
@idle:
    jmp @idle

Nmi:
    pha
    txa
    pha
    ldx #0
@sprite:
    lda RowY
    sta OAMDATA
    lda #$02 ; box
    sta OAMDATA
    txa
    and #3
    sta OAMDATA
    txa
    asl
    asl
    asl
    sta OAMDATA ; X = 8n
    inx
    cpx #32
    bne @sprite
    lda RowY
    clc
    adc #8
    cmp #200
    bcc @keep
    lda #16
@keep:
    sta RowY
    pla
    tax
    pla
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
