; Test ROM for the emulation runtime's tests and benchmark.
;
; Assembled twice with asm8080.py: BASE=0x8000 (testrom.bin: every model whose monitor ROM lies
; at 8000h) and BASE=0xE000 (testrom-e000.bin: the PMD 85-3). It finds out on its own which
; machine it runs on:
;   - the Consul 2717 and the Mato show a 16 KB ROM window, also at 0000h-3FFFh in the reset
;     map, so the marker at offset 1000h is visible there at 1000h; they get a system-port mode
;     with port C upper as output and 0 (ROM on, no address exchange), as the others would
;     lose their ROM with it (the Consul 2717 ends its reset map only when the port is read);
;   - the tape interface answers at 1Ch-1Fh or F0h-F3h; the Mato has none and its own keyboard;
;   - interface version 1 brings tape bytes through the USART's receiver, version 2 the
;     phase-modulated signal on DSR (status bit 7), which the loader decodes itself.
;
; What it does:
;   - fills lines 0-191 of the video RAM: even lines 15h, odd lines 2Ah (attribute 0);
;   - echoes the keyboard: the pressed keys of column k (port B complemented) go to byte k of
;     video lines 200-207, k = 0-15 (on the Mato port A selects column k with a 0 bit, k = 0-6);
;   - saves and loads tape blocks on request through the mailbox at 7F00h. Loading goes through
;     BYTEIN at offset 0B6Ch and BLKIN at offset 0DC4h, laid out as the fast-loading traps check
;     them (PUSH B at 0B6Ch and RET at 0B9Bh; INX H at 0DD3h and RET at 0DE1h).
;
; Mailbox (RAM, written by the test before it sets CMD):
;   CMD    7F00h  1 save, 2 load; the ROM clears it when done
;   RESULT 7F01h  1 done, 2 checksum error, 3 no tape interface, 4 unknown command
;   ADDR   7F02h  save: first byte; load: the start address from the header
;   LEN    7F04h  save: byte count (1-65535); load: the byte count from the header
;   NAME   7F06h  save: the 8-character name
;   DONE   7F0Eh  counts the finished commands
;   READY  7F0Fh  A5h once the ROM runs its main loop
;   AFTERDE 7F30h, AFTERHL 7F32h: DE and HL as BLKIN left them (the block trap leaves DE FFFFh)

MBOX    EQU 7F00h
CMD     EQU MBOX+00h
RESULT  EQU MBOX+01h
ADDR    EQU MBOX+02h
LEN     EQU MBOX+04h
NAME    EQU MBOX+06h
DONE    EQU MBOX+0Eh
READY   EQU MBOX+0Fh
FLAGS   EQU MBOX+10h            ; bit 0 16 KB ROM window (Consul 2717, Mato), bit 1 no tape interface
TPORT   EQU MBOX+11h
VER     EQU MBOX+12h            ; interface version found by the last sync: 1 or 2
REF     EQU MBOX+13h            ; version 2: DSR status after the middle of a 0 bit
SLEVEL  EQU MBOX+14h
SSHORT  EQU MBOX+15h
SCOUNT  EQU MBOX+16h
STARTSEEN EQU MBOX+17h
TIN_D   EQU MBOX+20h            ; IN data; RET
TIN_S   EQU MBOX+23h            ; IN status; RET
TOUT_D  EQU MBOX+26h            ; OUT data; RET
TOUT_C  EQU MBOX+29h            ; OUT control; RET
AFTERDE EQU MBOX+30h
AFTERHL EQU MBOX+32h
HDR     EQU MBOX+40h            ; the 15 header bytes
STACK   EQU MBOX

SYSA    EQU 84h
SYSB    EQU 85h
SYSCTL  EQU 87h
PIT0    EQU 5Ch
PIT1    EQU 5Dh
PITCTL  EQU 5Fh

VRAM    EQU 0C000h
ECHO    EQU VRAM+200*64

LONGSP  EQU 5                   ; sync polls: an interval of this many polls or more is a whole bit
LONGRD  EQU 17                  ; start-bit search polls: the same
BITDLY  EQU 57                  ; delay loops from the middle of a bit to the next bit's first half
FIRSTDLY EQU 35                 ; the same after the sync, which found the middle earlier

        ORG BASE
        JMP START               ; the reset map shows the ROM at 0000h too

        ORG BASE+10h
START:  DI
        LXI H,1000h             ; the reset map shows the ROM at 1000h only with a 16 KB window
        MOV A,M
        CPI 5Ah
        JNZ NOWIN
        INX H
        MOV A,M
        CPI 0A5h
        JNZ NOWIN
        MVI B,1
        MVI A,82h               ; Consul 2717 and Mato: C upper out and 0 (ROM on, no exchange)
        JMP SETMODE
NOWIN:  MVI B,0
        MVI A,8Ah               ; A out, B in, C lower out, C upper in
SETMODE: OUT SYSCTL             ; ends the reset map, except on the Consul 2717
        IN SYSB                 ; ends the Consul 2717's
        XRA A
        OUT SYSA                ; ends it again on the PMD 85-3, whose mode word returned to it
        LXI SP,STACK
        MOV A,B
        STA FLAGS
        XRA A
        STA CMD
        MVI A,1Ch
        CALL SETPORT
        CALL TIN_S
        CPI 0FFh
        JNZ HAVETP
        MVI A,0F0h
        CALL SETPORT
        CALL TIN_S
        CPI 0FFh
        JNZ HAVETP
        LDA FLAGS
        ORI 2
        STA FLAGS
        JMP INITOK
HAVETP: CALL USINIT
INITOK: CALL PATTERN
        MVI A,0A5h
        STA READY

MAIN:   CALL KEYECHO
        LDA CMD
        ORA A
        JZ MAIN
        MVI B,3
        LDA FLAGS
        ANI 2
        JNZ FINISH
        LDA CMD
        CPI 1
        JZ DOSAVE
        CPI 2
        JZ DOLOAD
        MVI B,4
FINISH: MOV A,B
        STA RESULT
        LXI H,DONE
        INR M
        XRA A
        STA CMD
        JMP MAIN

; ---- set-up ----

; A = the tape interface's data port: writes the four port stubs.
SETPORT: STA TPORT
        MOV B,A
        LXI H,TIN_D
        MVI M,0DBh
        INX H
        MOV M,B
        INX H
        MVI M,0C9h
        INX H
        MVI M,0DBh
        INX H
        MOV M,B
        INR M
        INX H
        MVI M,0C9h
        INX H
        MVI M,0D3h
        INX H
        MOV M,B
        INX H
        MVI M,0C9h
        INX H
        MVI M,0D3h
        INX H
        MOV M,B
        INR M
        INX H
        MVI M,0C9h
        RET

USINIT: XRA A                   ; three zeros and an internal reset reach the mode word
        CALL TOUT_C             ; from any state
        XRA A
        CALL TOUT_C
        XRA A
        CALL TOUT_C
        MVI A,40h
        CALL TOUT_C
        MVI A,0CDh              ; asynchronous, clock x1, 8 bits, no parity, 2 stop bits
        CALL TOUT_C
        MVI A,37h               ; transmitter and receiver on, DTR, RTS (wired to CTS), reset errors
        CALL TOUT_C
        RET

PATTERN: LXI H,VRAM
        MVI C,192
PT_LN:  MOV A,C
        ANI 1
        MVI A,15h
        JZ PT_FL
        MVI A,2Ah
PT_FL:  MVI B,64
PT_BY:  MOV M,A
        INX H
        DCR B
        JNZ PT_BY
        DCR C
        JNZ PT_LN
        RET

KEYECHO: LXI H,ECHO
        MVI C,0
KE_COL: LDA FLAGS
        ANI 2
        JNZ KE_MATO
        MOV A,C
        OUT SYSA
        IN SYSB
        CMA
        ANI 7Fh
        JMP KE_ST
KE_MATO: MOV A,C
        CPI 7
        JNC KE_NONE
        MVI A,0FEh
        MOV B,C
        INR B
KE_SH:  DCR B
        JZ KE_OUT
        RLC
        JMP KE_SH
KE_OUT: OUT SYSA
        IN SYSB
        CMA
        JMP KE_ST
KE_NONE: XRA A
KE_ST:  PUSH H
        LXI D,64
        MVI B,8
KE_LN:  MOV M,A
        DAD D
        DCR B
        JNZ KE_LN
        POP H
        INX H
        INR C
        MOV A,C
        CPI 16
        JNZ KE_COL
        RET

; ---- save ----

DOSAVE: LHLD LEN
        DCX H
        SHLD HDR+4
        LHLD ADDR
        SHLD HDR+2
        XRA A
        STA HDR
        MVI A,'?'
        STA HDR+1
        LXI H,NAME
        LXI D,HDR+6
        MVI C,8
SV_NM:  MOV A,M
        STAX D
        INX H
        INX D
        DCR C
        JNZ SV_NM
        LXI H,HDR
        LXI D,14
        CALL SUMDE
        STA HDR+14
        CALL TXON
        MVI A,0FFh
        CALL TXREP
        XRA A
        CALL TXREP
        MVI A,55h
        CALL TXREP
        LXI H,HDR
        LXI D,15
        CALL TXBLK
        LHLD LEN
        XCHG
        LHLD ADDR
        CALL TXBLK
        LHLD LEN
        XCHG
        LHLD ADDR
        CALL SUMDE
        CALL TXBYTE
        CALL TXWAIT
        CALL TXOFF
        MVI B,1
        JMP FINISH

; The transmitter's clock: counter 1 of the interval timer (counter 0 on the Consul 2717, the
; one machine with a ROM window and a tape interface) as a square wave of 16 cycles; on
; interface version 1 the tape phase clocks it as well.
TXON:   LDA FLAGS
        ANI 1
        JNZ TXON0
        MVI A,76h
        OUT PITCTL
        MVI A,16
        OUT PIT1
        XRA A
        OUT PIT1
        RET
TXON0:  MVI A,36h
        OUT PITCTL
        MVI A,16
        OUT PIT0
        XRA A
        OUT PIT0
        RET

TXOFF:  LDA FLAGS               ; a control word without a count stops the counter
        ANI 1
        MVI A,76h
        JZ TXOFF1
        MVI A,36h
TXOFF1: OUT PITCTL
        RET

; A = byte, sent 16 times
TXREP:  MVI C,16
TXR1:   CALL TXBYTE
        DCR C
        JNZ TXR1
        RET

; HL = bytes, DE = count (1-65535)
TXBLK:  MOV A,M
        CALL TXBYTE
        INX H
        DCX D
        MOV A,D
        ORA E
        JNZ TXBLK
        RET

TXBYTE: PUSH PSW
TXB1:   CALL TIN_S
        ANI 1
        JZ TXB1
        POP PSW
        JMP TOUT_D

TXWAIT: CALL TIN_S
        ANI 1
        JZ TXWAIT
        RET

; A = 8-bit sum of DE bytes at HL (DE 1-65535)
SUMDE:  MVI B,0
SUM1:   MOV A,M
        ADD B
        MOV B,A
        INX H
        DCX D
        MOV A,D
        ORA E
        JNZ SUM1
        MOV A,B
        RET

; ---- load ----

DOLOAD: CALL SYNCINIT
LD_S:   CALL SYNCPOLL
        JNC LD_S
LD_1:   CALL BYTEIN             ; the preamble: up to the 55h bytes
        CPI 55h
        JNZ LD_1
LD_2:   CALL BYTEIN
        CPI 55h
        JZ LD_2
        LXI H,HDR
        MOV M,A
        INX H
        MVI C,14
LD_3:   CALL BYTEIN
        MOV M,A
        INX H
        DCR C
        JNZ LD_3
        LXI H,HDR
        LXI D,14
        CALL SUMDE
        LXI H,HDR+14
        CMP M
        MVI B,2
        JNZ FINISH
        LHLD HDR+2
        SHLD ADDR
        LHLD HDR+4
        INX H
        SHLD LEN
        CALL SYNCINIT
        LHLD HDR+4
        XCHG
        LHLD HDR+2
        MVI C,1
        CALL BLKIN
        PUSH PSW
        SHLD AFTERHL
        XCHG
        SHLD AFTERDE
        POP PSW
        MVI B,1
        JZ FINISH
        MVI B,2
        JMP FINISH

SYNCINIT: CALL TIN_S
        ANI 80h
        STA SLEVEL
        XRA A
        STA SSHORT
        STA SCOUNT
        STA STARTSEEN
        RET

; One look at the tape; carry set once it is in step: on version 1 a received byte waits, on
; version 2 the middle of the first start bit after a leader has just passed. Keeps HL, DE, C.
SYNCPOLL: CALL TIN_S
        MOV B,A
        ANI 2
        JNZ SP_V1
        MOV A,B
        ANI 80h
        MOV B,A
        LDA SLEVEL
        CMP B
        JNZ SP_EDGE
        LDA SCOUNT
        INR A
        JZ SP_NO
        STA SCOUNT
SP_NO:  XRA A
        RET
SP_EDGE: MOV A,B
        STA SLEVEL
        LDA SCOUNT
        CPI LONGSP
        MVI A,0
        STA SCOUNT
        JNC SP_LONG
        LDA SSHORT
        INR A
        JZ SP_NO
        STA SSHORT
        JMP SP_NO
SP_LONG: LDA SSHORT             ; a whole bit without an edge: 1 then 0, the start bit
        CPI 16
        MVI A,0
        STA SSHORT
        JC SP_NO                ; not after a leader
        MOV A,B
        STA REF
        MVI A,1
        STA STARTSEEN
        MVI A,2
        STA VER
        STC
        RET
SP_V1:  MVI A,1
        STA VER
        STC
        RET

; A = the next byte from the tape (slow path of BYTEIN)
RDBYTE: LDA VER
        CPI 2
        JZ RD_V2
RD_V1:  CALL TIN_S
        ANI 2
        JZ RD_V1
        JMP TIN_D
RD_V2:  LDA STARTSEEN
        ORA A
        JZ RD_FIND
        XRA A
        STA STARTSEEN
        MVI D,FIRSTDLY
        JMP RD_DATA
RD_FIND: CALL TIN_S             ; the middle of a start bit ends a whole bit without an edge
        ANI 80h                 ; and leaves the level of a 0 bit
        MOV E,A
RF_NEW: MVI C,0
RF_W:   CALL TIN_S
        ANI 80h
        CMP E
        JNZ RF_EDGE
        INR C
        JNZ RF_W
        JMP RF_NEW
RF_EDGE: MOV E,A
        MOV A,C
        CPI LONGRD
        JC RF_NEW
        LDA REF
        CMP E
        JNZ RF_NEW
        MVI D,BITDLY
RD_DATA: MVI C,8
        MVI B,0
RD_BIT: MOV A,D                 ; wait into the first half of the next bit
RD_DL:  DCR A
        JNZ RD_DL
        MVI D,BITDLY
        CALL TIN_S
        ANI 80h
        MOV E,A
RD_W:   CALL TIN_S              ; then for its middle
        ANI 80h
        CMP E
        JZ RD_W
        MOV A,E                 ; the first half is the complement of a 0 bit's second half
        LXI H,REF
        XRA M
        CMA
        RLC
        MOV A,B
        RAR
        MOV B,A
        DCR C
        JNZ RD_BIT
        MOV A,B
        RET

; ---- the routines at the monitor's addresses ----

; A = next byte from the tape, carry set (the fast-loading trap may give carry clear: no byte).
        ORG BASE+0B6Ch
BYTEIN: PUSH B
        PUSH D
        PUSH H
        CALL RDBYTE
        POP H
        POP D
        POP B
        STC
        ORG BASE+0B9Bh
        RET

; Reads DE + 1 bytes to HL, then their checksum; zero flag set when it matches the sum (in B).
; Loops back through its own address while it waits for the block, so the trap can take it.
        ORG BASE+0DC4h
BLKIN:  CALL SYNCPOLL
        JNC BLKIN
        MVI B,0
BL_LP:  CALL BYTEIN
        JNC BL_LP
        MOV M,A
        INX H                   ; 0DD3h
        ADD B
        MOV B,A
        MOV A,D
        ORA E
        JNZ BL_NX
        CALL BYTEIN
        CMP B
        NOP
        NOP
        RET                     ; 0DE1h
BL_NX:  DCX D
        JMP BL_LP

; The marker of the 16 KB ROM window (not in the PMD 85-3's image, whose reset map shows its
; ROM everywhere).
        IF BASE-0E000h
        ORG BASE+1000h
        DB 5Ah, 0A5h
        ENDIF
