; CPU self-test cartridge: runs numbered checks of the instruction set as
; this CPU defines it (decimal mode changing only C, PHP pushing P as it is,
; JMP ($xxFF) reading the next page, undefined opcodes as one-byte no-ops,
; BRK pushing P with B and clearing D) and leaves the outcome in save RAM:
;   $6000  $D0 once every check has run
;   $6001  number of failed checks
;   $6002  number of the first failed check (checks count from 1), 0 if none
;   $6003  number of checks run
;
; A check compares A with a constant and keeps X and Y; nothing but LDA/STA,
; CMP, BEQ, BNE, INC and JSR/RTS is needed to record it.

.include "ines.inc"

INES_HEADER 2, 1, 0, 0          ; 32 KB PRG, 8 KB CHR, mapper 0

Done     = $6000
Failures = $6001
FirstBad = $6002
Checks   = $6003

PPUSTATUS = $2002

; Scratch bytes at fixed addresses: the wrap checks need exact places.
Temp    = $20
Temp2   = $21
SavedS  = $22
BrkP    = $23                   ; P as BRK pushed it
BrkI    = $24                   ; P inside the BRK handler
BrkLo   = $25                   ; return address BRK pushed
BrkHi   = $26
Expect  = $27
Actual  = $28
Data    = $0345                 ; operand of the pointer checks

; CHECK value: counts a check and records a failure unless A = value.
.macro CHECK value
    sta Actual
    lda #value
    sta Expect
    jsr Verify
.endmacro

; CHECK_P value: the same for P as PHP pushes it.
.macro CHECK_P value
    php
    pla
    CHECK value
.endmacro

; SET_P value: P := value (through PLP, which forces bit 5).
.macro SET_P value
    lda #value
    pha
    plp
.endmacro

.segment "CODE"

Reset:
    ; P and S as the reset leaves them; P is pushed unchanged: $22, not $32.
    php
    lda #0
    sta Done
    sta Failures
    sta FirstBad
    sta Checks
    pla
    CHECK $22                   ; 1
    tsx
    txa
    CHECK $FF                   ; 2

    ; Two vertical blanks, as a game waits for the PPU.
@vblank1:
    bit PPUSTATUS
    bpl @vblank1
@vblank2:
    bit PPUSTATUS
    bpl @vblank2

    ; --- Loads set N and Z only
    SET_P $E5                   ; N V C I set
    lda #$00
    CHECK_P $67                 ; 3: Z set, N clear, V I C kept
    SET_P $67
    lda #$80
    CHECK_P $E5                 ; 4

    ; --- Binary arithmetic
    SET_P $20
    clc
    lda #$50
    adc #$50
    pha
    CHECK_P $E0                 ; 5: N V
    pla
    CHECK $A0                   ; 6
    sec
    lda #$50
    sbc #$B0
    pha
    CHECK_P $E0                 ; 7
    pla
    CHECK $A0                   ; 8
    SET_P $20
    lda #$FF
    adc #$01
    CHECK_P $23                 ; 9: C Z

    ; --- Decimal arithmetic changes only C
    SET_P $28                   ; D set, N V Z C clear
    lda #$19
    adc #$29
    pha
    CHECK_P $28                 ; 10
    pla
    CHECK $48                   ; 11
    SET_P $E8                   ; D, N V set
    lda #$99                    ; N stays set, Z stays clear
    adc #$01
    pha
    CHECK_P $E9                 ; 12: C set; Z not set by the zero result, N V kept
    pla
    CHECK $00                   ; 13
    SET_P $29
    lda #$58
    adc #$46
    pha
    CHECK_P $29                 ; 14
    pla
    CHECK $05                   ; 15
    SET_P $29
    lda #$00                    ; Z set
    sbc #$01
    pha
    CHECK_P $2A                 ; 16: C clear, Z kept
    pla
    CHECK $99                   ; 17
    SET_P $29
    lda #$21
    sbc #$34
    pha
    CHECK_P $28                 ; 18
    pla
    CHECK $87                   ; 19
    SET_P $29
    lda #$40
    sbc #$13
    CHECK $27                   ; 20
    SET_P $20                   ; D clear again

    ; --- PHP pushes P as it is, PLP keeps the pulled B
    SET_P $00
    CHECK_P $20                 ; 21
    SET_P $FF
    php
    pla
    tax
    SET_P $20
    txa
    CHECK $FF                   ; 22

    ; --- JMP ($02FF) takes its high byte from $0300, not $0200. A CPU that
    ; stayed in the page would land at $05xx, on a pad that fails the check.
    ldx #<@jmpGood
    lda #$A9                    ; LDA #0
    sta $0500,x
    lda #$00
    sta $0501,x
    lda #$4C                    ; JMP @jmpDone
    sta $0502,x
    lda #<@jmpDone
    sta $0503,x
    lda #>@jmpDone
    sta $0504,x
    lda #<@jmpGood
    sta $02FF
    lda #>@jmpGood
    sta $0300
    lda #$05
    sta $0200
    .byte $6C, $FF, $02         ; JMP ($02FF), spelled out: the assembler warns of it
@jmpGood:
    lda #1
@jmpDone:
    CHECK 1                     ; 23

    ; --- Undefined opcodes are one-byte no-ops: their "operands" run
    SET_P $20
    lda #0
    ldx #0
    ldy #0
    .byte $0C                   ; a three-byte NOP on other 6502s
    lda #$42
    .byte $80                   ; a two-byte NOP elsewhere
    ldx #$37
    .byte $02                   ; a halt elsewhere
    .byte $FF
    ldy #$11
    .byte $1A, $3A, $5A, $7A, $DA, $FA
    CHECK $42                   ; 24
    txa
    CHECK $37                   ; 25
    tya
    CHECK $11                   ; 26
    SET_P $E3
    .byte $04, $44, $64, $14, $34, $54, $74, $D4, $F4, $89, $82, $C2, $E2
    .byte $0B, $2B, $4B, $6B, $8B, $AB, $CB, $EB, $9C, $9E, $9F, $93, $9B
    CHECK_P $E3                 ; 27: no flag changed

    ; --- BRK pushes P with B, sets I, clears D; RTI returns past the padding
    ldy #0
    SET_P $28                   ; D set, I clear
@brk:
    brk
    iny                         ; the padding byte: skipped
    php
    pla
    sta Temp
    SET_P $20
    tya
    CHECK 0                     ; 28
    lda BrkP
    CHECK $38                   ; 29
    lda BrkI
    CHECK $24                   ; 30
    lda Temp
    CHECK $38                   ; 31: RTI restored the pushed P, B and D
    lda BrkLo
    CHECK <(@brk + 2)           ; 32
    lda BrkHi
    CHECK >(@brk + 2)           ; 33

    ; --- JSR pushes the address of its last byte
@jsr:
    jsr Subroutine
    lda Temp
    CHECK <(@jsr + 2)           ; 34
    lda Temp2
    CHECK >(@jsr + 2)           ; 35

    ; --- Zero-page indexing wraps in page 0, absolute indexing at $FFFF
    lda #$5A
    sta $10
    lda #$A5
    sta $0110
    ldx #$20
    lda $F0,x
    CHECK $5A                   ; 36
    ldx #$00
    ldy #$20
    ldx $F0,y
    txa
    CHECK $5A                   ; 37
    ldx #$20
    lda $FFF0,x
    CHECK $5A                   ; 38

    ; --- A pointer at $FF takes its high byte from $0100
    lda #$77
    sta Data
    lda #$99
    sta Data + $0100            ; what a pointer through $0000 would reach
    lda #<Data
    sta $FF
    lda #>Data
    sta $0100
    lda #(>Data) + 1
    sta $00
    ldx #$0F
    lda ($F0,x)
    CHECK $77                   ; 39
    ldy #$00
    lda ($FF),y
    CHECK $77                   ; 40

    ; --- Compares keep V; BIT
    lda #$40
    sta Temp
    bit Temp                    ; V set
    lda #$10
    cmp #$20
    CHECK_P $E0                 ; 41: N, V kept, Z C clear
    lda #$C0
    sta Temp
    SET_P $20
    lda #$3F
    bit Temp
    CHECK_P $E2                 ; 42
    SET_P $20
    ldx #$05
    cpx #$05
    CHECK_P $23                 ; 43
    SET_P $20
    ldy #$04
    cpy #$05
    CHECK_P $A0                 ; 44

    ; --- Shifts and rotates
    SET_P $20
    lda #$81
    asl a
    CHECK_P $21                 ; 45
    lda #$81
    asl a
    ror a                       ; C back into bit 7
    CHECK $81                   ; 46
    lda #$01
    sta Temp
    lsr Temp
    rol Temp
    rol Temp
    lda Temp
    CHECK $02                   ; 47

    ; --- Memory increments wrap
    lda #$FF
    sta Temp
    SET_P $20
    inc Temp
    CHECK_P $22                 ; 48
    dec Temp
    lda Temp
    CHECK $FF                   ; 49

    ; --- The stack wraps within page 1
    tsx
    stx SavedS
    ldx #$00
    txs
    lda #$5A
    pha                         ; to $0100, S wraps to $FF
    tsx
    txa
    CHECK $FF                   ; 50
    lda $0100
    CHECK $5A                   ; 51
    ldx SavedS
    txs

    ; --- Logic, transfers, a counted loop
    lda #$F0
    ora #$0F
    and #$3C
    eor #$FF
    CHECK $C3                   ; 52
    ldx #$05
    ldy #$00
@loop:
    iny
    dex
    bne @loop
    tya
    CHECK $05                   ; 53

    ; --- Stores and loads through the other modes
    lda #<$0400
    sta Temp
    lda #>$0400
    sta Temp2
    ldy #$07
    lda #$3D
    sta (Temp),y
    lda $0407
    CHECK $3D                   ; 54
    ldx #$07
    lda #0
    clc
    adc $0400,x
    sbc #$00                    ; C clear: one more taken off
    CHECK $3C                   ; 55

    ; All checks ran.
    lda #$D0
    sta Done
@halt:
    jmp @halt

; Counts a check of A against Expect; the first failure's number is kept.
Verify:
    inc Checks
    lda Actual
    cmp Expect
    beq @ok
    inc Failures
    lda FirstBad
    bne @ok
    lda Checks
    sta FirstBad
@ok:
    rts

; Records the return address JSR pushed.
Subroutine:
    tsx
    lda $0101,x
    sta Temp
    lda $0102,x
    sta Temp2
    rts

; The BRK handler: records what BRK pushed and P inside, then returns.
Irq:
    php
    pla
    sta BrkI
    tsx
    lda $0101,x
    sta BrkP
    lda $0102,x
    sta BrkLo
    lda $0103,x
    sta BrkHi
    rti

Nmi:
    rti

.segment "VECTORS"
    .word Nmi, Reset, Irq
