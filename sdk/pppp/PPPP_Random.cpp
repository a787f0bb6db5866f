/*
 * Wraps the C library's std::srand() and std::rand(), whose state is process-wide.
 */
#include "sdk/pppp/PPPP_Random.h"

#include <cstdlib>

void PPPP_Srand(unsigned seed) { std::srand(seed); }

int PPPP_Rand() { return std::rand(); }
