; ab
	LDAA	#$41

