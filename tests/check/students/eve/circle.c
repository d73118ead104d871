/* A hand-in whose compile would read without end. */
#include "/dev/zero"
