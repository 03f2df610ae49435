         lxi  h,L8123+1
         mvi  a,00H
         ret


