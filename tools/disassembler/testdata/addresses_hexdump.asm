8000  CD 8200         call 8200
8003  3E FF           mvi  a,FF
8005  00              nop
8006  08             !nop
8007  CF              rst  1
8008  C3 8000         jmp  8000

800B  2A 8005         lhld 8005
800E  C9              ret


9000  41 42 FF        db   41,42,FF

9000  1234 0012       dw   1234,12

9000                  ds   10

9000  41 27 42 00     db   'A''B',00

9020  54 68 65 20     db   'The quick brown fox jumps over '
9024  71 75 69 63    
9028  6B 20 62 72    
902C  6F 77 6E 20    
9030  66 6F 78 20    
9034  6A 75 6D 70    
9038  73 20 6F 76    
903C  65 72 20       
903F  74 68 65 20     db   'the lazy '
9043  6C 61 7A 79    
9047  20             

