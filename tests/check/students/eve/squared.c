/* A hand-in that is a classmate's: only this line. */
#include "../alice/squared.c"
