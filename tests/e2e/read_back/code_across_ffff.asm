; Bytes that run on past FFFF to 0000: no HEX record may cross the 64 KB boundary, or a
; loader would place the bytes after FFFF at 10000 and up.
	ORG	$FFF8
	DB	1,2,3,4,5,6
	DB	7,8,9,10
	LDAA	#$55
