L8000:   call L8200
         mvi  a,0FFH
         nop
        !nop
         rst  1
         jmp  L8000

         lhld L8005
         ret


L9000:   db   'A''B',00H

L9010:   db   'Hello, world',0DH,0AH

L9200:   db   41H,42H,0FFH

L9310:   dw   L1234,L0012

L9400:   ds   10H

