FFFB  00              nop
FFFC  3E 12           mvi  a,12
FFFE  00              nop
FFFF  C3 05FF         jmp  05FF


