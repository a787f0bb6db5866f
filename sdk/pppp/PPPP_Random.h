// The P2P library's random numbers: the standard pseudo-random generator,
// seeded by the library (session ids, start sequence numbers).
#pragma once

void PPPP_Srand(unsigned seed);
int PPPP_Rand();
