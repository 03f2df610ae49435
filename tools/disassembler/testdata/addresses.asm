8000   call 8200
8003   mvi  a,FF
8005   nop
8006  !nop
8007   rst  1
8008   jmp  8000

800B   lhld 8005
800E   ret


9000   db   'A''B',00

9010   db   'Hello, world',0D,0A

9200   db   41,42,FF

9310   dw   1234,12

9400   ds   10

