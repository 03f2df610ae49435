L8000:   call L8200
         ld   a,255
         nop
        !nop
         rst  8
         jp   L8000

         ld   hl,(L8005)
         ret


L9200:   db   65,66,255

L9010:   db   'Hello, world',13,10

