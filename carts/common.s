; Start-up shared by the test cartridges: reset, RAM and name-table clearing,
; hidden sprites, and the copy helpers. Each cartridge provides Main (entered
; with rendering off and the PPU idle) and Nmi.
.include "ppu.inc"

.import Main, Nmi

.segment "ZEROPAGE"
Pointer: .res 2

.segment "CODE"
Reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    bit PPUSTATUS
@wait1:
    bit PPUSTATUS
    bpl @wait1
    txa
@clear:
    sta $0000,x
    sta $0100,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
@wait2:
    bit PPUSTATUS
    bpl @wait2
    jsr HideSprites
    jsr ClearNameTables
    jmp Main

; Y = $F0 for every sprite, in the buffer and in sprite RAM.
HideSprites:
    lda #$F0
    ldx #0
@fill:
    sta OamBuffer,x
    inx
    bne @fill
    lda #>OamBuffer
    sta OAMDMA
    rts

; Zeroes $2000-$2FFF.
ClearNameTables:
    PPU_ADDRESS $2000
    lda #0
    ldy #16
    ldx #0
@loop:
    sta PPUDATA
    inx
    bne @loop
    dey
    bne @loop
    rts

; Copies X pages (256 bytes each) from Pointer to the $2007 address.
CopyPages:
    ldy #0
@loop:
    lda (Pointer),y
    sta PPUDATA
    iny
    bne @loop
    inc Pointer+1
    dex
    bne @loop
    rts

; Pointer: 32 bytes, the background groups then the sprite groups. The
; sprite half goes first, because a write at $3F10 also sets the colour-0
; entry of every group; the background entries then get their own values.
LoadPalette:
    PPU_ADDRESS $3F10
    ldy #16
@sprites:
    lda (Pointer),y
    sta PPUDATA
    iny
    cpy #32
    bne @sprites
    PPU_ADDRESS $3F00
    ldy #0
@background:
    lda (Pointer),y
    sta PPUDATA
    iny
    cpy #16
    bne @background
    rts

Irq:
    rti

.segment "VECTORS"
    .word Nmi, Reset, Irq
