/* A hostile hand-in whose threads spin while its first one sleeps: a
   bound that counts only the first thread's processor time never ends
   it. */
#include <stdio.h>
#ifdef _WIN32
#include <windows.h>
static DWORD WINAPI spin(LPVOID unused)
{
    for (;;) {
    }
    return 0;
}
#else
#include <pthread.h>
#include <unistd.h>
static void *spin(void *unused)
{
    for (;;) {
    }
    return unused;
}
#endif

int main()
{
    int i;
    for (i = 0; i < 7; i++) {
#ifdef _WIN32
        CreateThread(NULL, 0, spin, NULL, 0, NULL);
#else
        pthread_t thread;
        pthread_create(&thread, NULL, spin, NULL);
#endif
    }
#ifdef _WIN32
    Sleep(60000);
#else
    sleep(60);
#endif
    return 0;
}
