L8000:   call L8200
L8003:   mvi  a,0FFH
         nop
        !nop
L8007:   rst  1
         jmp  L8000

         lhld L8005
         ret


L9320:   dw   L8003,L8200
         dw   L8007

