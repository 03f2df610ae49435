         lxi  h,L8125-1

         ret


