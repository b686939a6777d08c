; Sound status test: checks through $4015 reads, with the frame interrupt
; off and the CPU's own delay loops as the clock:
;   - lengths loaded into all four channels (2, 4, 6, 8 half frames) and
;     counted down by the 4-step sequence, then by the 5-step sequence
;     (whose $4017 write clocks a half frame at once);
;   - halted lengths that stay; $4015 clearing them; a load while disabled;
;   - the DMC's bit 4 during and after a one-shot sample, looped, stopped;
;   - bits 5-7 read 0 whatever was written.
; Each read is made midway between two half-frame clocks. The results are
; in save RAM (results.inc, battery-backed); at the end the screen turns
; green when every check passed, red otherwise.
.include "ines.inc"
.include "ppu.inc"
.include "results.inc"

INES_HEADER 2, 1, 0, 2          ; 32 KB PRG, 8 KB CHR, mapper 0, battery

.export Main, Nmi

; A wait of n units of 1286 CPU cycles (about 1360 cycles of the sound
; unit's clock).
.macro WAIT n
    lda #n
    jsr Wait
.endmacro

.segment "CODE"
Main:
    jsr ResultsInit

    ; 4-step: half-frame clocks 14913, 29829, 44743, ... cycles after the
    ; $4017 write (11, 22, 33, ... units).
    lda #$00
    sta $4017
    jsr LoadLengths
    EXPECT $4015, $0F           ; seen at once
    WAIT 5
    EXPECT $4015, $0F           ; 0 clocks
    WAIT 11
    EXPECT $4015, $0F           ; 1: pulse 1 at 1
    WAIT 11
    EXPECT $4015, $0E           ; 2: pulse 1 out
    WAIT 11
    EXPECT $4015, $0E
    WAIT 11
    EXPECT $4015, $0C           ; 4: pulse 2 out
    WAIT 11
    EXPECT $4015, $0C
    WAIT 11
    EXPECT $4015, $08           ; 6: triangle out
    WAIT 11
    EXPECT $4015, $08
    WAIT 11
    EXPECT $4015, $00           ; 8: noise out

    ; 5-step: the write clocks a half frame, then 14913, 37281, 52195,
    ; 74563, 89477, 111845, 126759 cycles after it (11, 27, 38, 55, 66, 82,
    ; 93 units).
    jsr LoadLengths
    lda #$80
    sta $4017
    WAIT 5
    EXPECT $4015, $0F           ; 1 clock
    WAIT 14
    EXPECT $4015, $0E           ; 2
    WAIT 14
    EXPECT $4015, $0E           ; 3
    WAIT 14
    EXPECT $4015, $0C           ; 4
    WAIT 13
    EXPECT $4015, $0C           ; 5
    WAIT 14
    EXPECT $4015, $08           ; 6
    WAIT 14
    EXPECT $4015, $08           ; 7
    WAIT 12
    EXPECT $4015, $00           ; 8

    ; Halted lengths stay; $4015 clears them; bits 5-7 read 0.
    lda #$EF
    sta $4015
    lda #$30
    sta $4000
    sta $4004
    sta $400C
    lda #$81
    sta $4008
    lda #$18                    ; length 2
    sta $4003
    sta $4007
    sta $400B
    sta $400F
    WAIT 40
    EXPECT $4015, $0F
    lda #$0A
    sta $4015
    EXPECT $4015, $0A
    lda #$00
    sta $4015
    EXPECT $4015, $00
    lda #$18                    ; a load while disabled
    sta $4003
    EXPECT $4015, $00

    ; The DMC: 17 bytes at rate 15, 432 cycles a byte (about 5 units).
    lda #$0F
    sta $4010
    lda #<((Sample - $C000) / 64)
    sta $4012
    lda #$01
    sta $4013
    lda #$10
    sta $4015
    EXPECT $4015, $10           ; started
    WAIT 2
    EXPECT $4015, $10           ; bytes left
    WAIT 6
    EXPECT $4015, $00           ; all read
    lda #$4F                    ; looped: never runs out
    sta $4010
    lda #$10
    sta $4015
    WAIT 20
    EXPECT $4015, $10
    lda #$00                    ; stopped
    sta $4015
    EXPECT $4015, $00

    ; The verdict on screen: the background colour.
    ldx #$2A                    ; green
    lda Failures
    beq @show
    ldx #$16                    ; red
@show:
    PPU_ADDRESS $3F00
    stx PPUDATA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$08                    ; background shown
    sta PPUMASK
    jmp Finish

; Enables the four channels and loads their lengths: pulse 1 2, pulse 2 4,
; triangle 6, noise 8 half frames, none halted.
LoadLengths:
    lda #$0F
    sta $4015
    lda #$10
    sta $4000
    sta $4004
    sta $400C
    lda #$01
    sta $4008
    lda #$18
    sta $4003
    lda #$28
    sta $4007
    lda #$38
    sta $400B
    lda #$48
    sta $400F
    rts

; Waits A units (A > 0).
Wait:
    tax
@outer:
    ldy #0
@inner:
    dey
    bne @inner
    dex
    bne @outer
    rts

Nmi:
    rti

.segment "SAMPLES"
Sample:
    .res 17, $55
