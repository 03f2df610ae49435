L8000:   CALL L8200
         MVI  A,0FFH
         NOP
        !NOP
         RST  1
         JMP  L8000

         LHLD L8005
         RET


L9000:   DB   'A''B',00H

L9010:   DB   'Hello, world',0DH,0AH

L9200:   DB   41H,42H,0FFH

L9310:   DW   L1234,L0012

L9400:   DS   10H

