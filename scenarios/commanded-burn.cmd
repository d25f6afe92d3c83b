; Commands file of commanded-burn.scn: a Modified Julian Date, then a command.
; The scenario starts at MJD 51982.0; one second is 1/86400 day.
51982.0000116 TRACK SUN ON
51982.0034722 BURN FOR DV 100
51982.0046296 SHUTDOWN AT DV 80
