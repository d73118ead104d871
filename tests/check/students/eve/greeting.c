/* A hand-in whose compile would wait on the teacher's terminal. */
#include "/dev/tty"
